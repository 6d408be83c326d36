/*
 * Builds one message from the line expat reports and a sentence chosen by its error code. Where
 * the code alone says too little, the context tells whether a root had started and which element
 * was open, and expat's input buffer supplies the characters around the error. Cases that find
 * nothing more specific break out to expat's own wording. The parser must still exist when this
 * runs, since its state is read here.
 */
#include "libzentanimtool/import/collada/xml_error_text.h"

#include <string_view>

namespace Zent::Collada {
namespace {

bool isNameEnd(char c) { return c == '>' || c == '/' || c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The input from the error position on (or before it), as far as expat
// still holds it.
std::string_view inputAtError(XML_Parser parser, bool before = false) {
  int offset = 0;
  int size = 0;
  const char* buffer = XML_GetInputContext(parser, &offset, &size);
  // Without usable context the view is empty, so the searches in the callers simply find nothing.
  if (buffer == nullptr || offset < 0 || offset > size) return {};
  if (before) return std::string_view(buffer, static_cast<size_t>(offset));
  return std::string_view(buffer + offset, static_cast<size_t>(size - offset));
}

// True when the error lies inside a tag: a '<' came after the last '>'.
bool insideTag(XML_Parser parser) {
  // In x>y<z the '<' at 3 follows the '>' at 1, so the position is inside a tag; in x<y>z it is
  // not.
  std::string_view before = inputAtError(parser, true);
  size_t open = before.rfind('<');
  return open != std::string_view::npos && (before.rfind('>') == std::string_view::npos || before.rfind('>') < open);
}

// The name written at the error position, after `lead` ("</" of an end tag,
// "&" of an entity reference) when the position is before it.
std::string nameAtError(XML_Parser parser, std::string_view lead) {
  std::string_view rest = inputAtError(parser);
  // If the position is already past the lead, the comparison fails and nothing is removed. With
  // the lead "&", both &foo; and foo; give foo.
  if (rest.substr(0, lead.size()) == lead) rest.remove_prefix(lead.size());
  size_t end = 0;
  while (end < rest.size() && !isNameEnd(rest[end])) ++end;
  return std::string(rest.substr(0, end));
}

std::string describeError(XML_Parser parser, const XmlErrorContext& context) {
  XML_Error code = XML_GetErrorCode(parser);
  const XmlElement* open = context.openElement;
  switch (code) {
    // Expat uses this code both for input without a root and for input that ends while an element
    // is open; the context tells them apart.
    case XML_ERROR_NO_ELEMENTS:
      if (!context.sawRoot) return "Document is empty";
      if (open != nullptr) {
        return "Premature end of data in tag " + std::string(open->name) + " line " + std::to_string(open->line);
      }
      break;
    case XML_ERROR_SYNTAX:
    case XML_ERROR_INVALID_TOKEN:
    case XML_ERROR_UNCLOSED_TOKEN:
    case XML_ERROR_PARTIAL_CHAR:
      // At the end of the input substr gives an empty view, which also differs from "<" and so
      // gets this message.
      if (!context.sawRoot && !insideTag(parser) && inputAtError(parser).substr(0, 1) != "<") {
        return "Start tag expected, '<' not found";
      }
      if (std::string_view before = inputAtError(parser, true);
          code == XML_ERROR_INVALID_TOKEN && !before.empty() && before.back() == '<') {
        return "StartTag: invalid element name";
      }
      break;
    case XML_ERROR_UNCLOSED_CDATA_SECTION:
      return "CData section not finished";
    case XML_ERROR_UNKNOWN_ENCODING:
    case XML_ERROR_INCORRECT_ENCODING:
      // The name is set only when neither the built-in tables nor the system converter took it;
      // otherwise expat's wording is used.
      if (!context.unknownEncoding.empty()) return "Unsupported encoding " + context.unknownEncoding;
      break;
    case XML_ERROR_TAG_MISMATCH:
      // The end handler has not run for the mismatched tag, so the element it should have closed
      // is still the open one.
      if (open != nullptr) {
        return "Opening and ending tag mismatch: " + std::string(open->name) + " line " + std::to_string(open->line) + " and " +
               nameAtError(parser, "</");
      }
      break;
    case XML_ERROR_JUNK_AFTER_DOC_ELEMENT:
      return "Extra content at the end of the document";
    case XML_ERROR_UNDEFINED_ENTITY:
      return "Entity '" + nameAtError(parser, "&") + "' not defined";
    default:
      break;
  }
  const XML_LChar* text = XML_ErrorString(code);
  // XML_ErrorString may return null, from which no std::string can be built.
  return text != nullptr ? text : "not a well-formed XML document";
}

}  // namespace

std::string xmlErrorText(XML_Parser parser, const XmlErrorContext& context) {
  return "line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " + describeError(parser, context);
}

}  // namespace Zent::Collada
