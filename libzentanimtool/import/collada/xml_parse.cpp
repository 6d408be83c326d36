#include "libzentanimtool/import/collada/xml_parse.h"

#include <expat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "libzentanimtool/core/file_io.h"
#include "libzentanimtool/core/file_system.h"
#include "libzentanimtool/core/path_text.h"
#include "libzentanimtool/import/collada/encoding_tables.h"
#include "libzentanimtool/import/collada/load_error.h"
#include "libzentanimtool/import/collada/number_text.h"
#include "libzentanimtool/import/collada/xml_access.h"
#include "libzentanimtool/import/collada/xml_error_text.h"

namespace Zent::Collada {
namespace {

constexpr int READ_CHUNK = 1 << 16;

struct OpenElement {
  XmlElement* element;
  XmlElement* lastChild;
};

// A namespace prefix declared on the open element at `depth`.
struct BoundPrefix {
  std::string prefix;
  size_t depth;
};

struct ParseState {
  XML_Parser parser = nullptr;
  ParsedXml* parsed = nullptr;
  uint64_t fileSize = 0;
  std::vector<OpenElement> open;  // the root first
  std::vector<BoundPrefix> prefixes;
  bool declaresEntity = false;
  bool outOfMemory = false;
  long stopLine = 0;  // where an entity declaration stopped the parse
  // The float_array whose text is arriving.
  const XmlElement* openArray = nullptr;
  std::unique_ptr<FloatListParser> arrayParser;
  std::string unknownEncoding;  // an encoding name no converter knows
  // Lines counted here rather than by expat (see lineAtEventEnd): the
  // document's bytes, how far they are counted and the line reached there.
  bool countsLines = false;
  const char* countedTo = nullptr;
  long countedLine = 1;
};

ParseState& stateOf(void* data) { return *static_cast<ParseState*>(data); }

// Where byte next occurs in [from, to), or nullptr. (memchr skips long
// stretches without it many bytes at a time.)
const char* findByte(const char* from, const char* to, char byte) {
  return static_cast<const char*>(std::memchr(from, byte, static_cast<size_t>(to - from)));
}

long countByte(const char* from, const char* to, char byte) {
  long count = 0;
  for (const char* c = findByte(from, to, byte); c != nullptr; c = findByte(c + 1, to, byte)) ++count;
  return count;
}

// The line breaks between from and to as expat counts them: a line feed, a
// carriage return, or both in that order.
long countLineBreaks(const char* from, const char* to) {
  long breaks = countByte(from, to, '\n');
  for (const char* c = findByte(from, to, '\r'); c != nullptr; c = findByte(c + 1, to, '\r')) {
    if (c + 1 == to || c[1] != '\n') ++breaks;
  }
  return breaks;
}

// The line of the last byte of the current event (the end of a start tag or
// declaration), which is where messages about an element point: the line
// where the event starts, plus the line feeds within it.
long lineAtEventEnd(ParseState& state) {
  XML_Parser parser = state.parser;
  int offset = 0;
  int size = 0;
  const char* buffer = XML_GetInputContext(parser, &offset, &size);
  const int count = XML_GetCurrentByteCount(parser);
  const bool hasContext = buffer != nullptr && count > 0 && offset >= 0 && offset <= size && count <= size - offset;
  long line = 0;
  if (state.countsLines && hasContext && buffer + offset >= state.countedTo) {
    state.countedLine += countLineBreaks(state.countedTo, buffer + offset);
    state.countedTo = buffer + offset;
    line = state.countedLine;
  } else {
    line = static_cast<long>(XML_GetCurrentLineNumber(parser));
  }
  if (!hasContext) return line;
  return line + countByte(buffer + offset, buffer + offset + count, '\n');
}

bool isBound(const ParseState& state, std::string_view prefix) {
  if (prefix == "xml") return true;
  for (const BoundPrefix& bound : state.prefixes) {
    if (bound.prefix == prefix) return true;
  }
  return false;
}

// "p:name" loses a prefix that is bound to a namespace; an unbound prefix
// stays part of the name.
std::string_view localName(const ParseState& state, std::string_view qualified) {
  size_t colon = qualified.find(':');
  if (colon == std::string_view::npos || !isBound(state, qualified.substr(0, colon))) return qualified;
  return qualified.substr(colon + 1);
}

bool isNamespaceDeclaration(std::string_view name) { return name == "xmlns" || name.substr(0, 6) == "xmlns:"; }

void closeArray(ParseState& state) {
  if (state.openArray == nullptr) return;
  state.arrayParser->finish();
  FloatArrayNumbers& numbers = state.parsed->floatArrays[state.openArray];
  if (numbers.problem.empty()) numbers.problem = state.arrayParser->problem();
  state.arrayParser.reset();
  state.openArray = nullptr;
}

// Exceptions must not cross expat's C frames: a failed allocation in a
// handler stops the parse instead.
template <class Body>
void guarded(void* data, Body&& body) {
  try {
    body();
  } catch (const std::bad_alloc&) {
    stateOf(data).outOfMemory = true;
    XML_StopParser(stateOf(data).parser, XML_FALSE);
  }
}


void startElement(ParseState& state, std::string_view name, const XML_Char** attributes) {
  size_t depth = state.open.size() + 1;
  size_t count = 0;
  for (const XML_Char** attribute = attributes; *attribute != nullptr; attribute += 2) {
    std::string_view attributeName = attribute[0];
    if (attributeName.substr(0, 6) == "xmlns:") state.prefixes.push_back({std::string(attributeName.substr(6)), depth});
    if (!isNamespaceDeclaration(attributeName)) ++count;
  }
  XmlStringStore& strings = state.parsed->strings;
  XmlElement& element = state.parsed->elements.emplace_back();
  element.name = strings.copy(localName(state, name));
  XmlAttribute* list = strings.attributes(count);
  size_t kept = 0;
  for (const XML_Char** attribute = attributes; *attribute != nullptr; attribute += 2) {
    if (isNamespaceDeclaration(attribute[0])) continue;
    list[kept++] = {strings.copy(localName(state, attribute[0])), strings.copy(attribute[1])};
  }
  element.attributes = {list, count};
  element.line = lineAtEventEnd(state);
  if (!state.open.empty()) {
    OpenElement& parent = state.open.back();
    element.parent = parent.element;
    (parent.lastChild != nullptr ? parent.lastChild->nextSibling : parent.element->firstChild) = &element;
    parent.lastChild = &element;
  }
  state.open.push_back({&element, nullptr});
}

void onStartElement(void* data, const XML_Char* name, const XML_Char** attributes) {
  guarded(data, [&] { startElement(stateOf(data), name, attributes); });
}

void onEndElement(void* data, const XML_Char*) {
  guarded(data, [&] {
    ParseState& state = stateOf(data);
    if (state.open.empty()) return;
    if (state.openArray == state.open.back().element) closeArray(state);
    size_t depth = state.open.size();
    while (!state.prefixes.empty() && state.prefixes.back().depth == depth) state.prefixes.pop_back();
    state.open.pop_back();
  });
}

// Character data (and CDATA) of a float_array goes to its number parser;
// everything else into the element's text.
void characters(ParseState& state, std::string_view text) {
  if (state.open.empty()) return;
  XmlElement* element = state.open.back().element;
  if (element != state.openArray && element->name == "float_array") {
    closeArray(state);
    auto [entry, added] = state.parsed->floatArrays.try_emplace(element);
    state.openArray = element;
    state.arrayParser = std::make_unique<FloatListParser>(entry->second.values);
    // Room for the declared count, when the file is large enough to hold it.
    std::optional<uint64_t> count = parseUnsigned(attributeOr(element, "count", ""));
    if (added && count && *count <= state.fileSize / 2 + 1) entry->second.values.reserve(static_cast<size_t>(*count));
    if (!added) entry->second.problem = "its numbers are interrupted by an element";
  }
  if (element == state.openArray) {
    state.arrayParser->feed(text);
    return;
  }
  element->text += text;
}

void onCharacters(void* data, const XML_Char* text, int length) {
  guarded(data, [&] { characters(stateOf(data), std::string_view(text, static_cast<size_t>(length))); });
}

// The first declaration of any entity (general or parameter, internal or
// external) stops the parse before anything could be expanded.
void onEntityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                         const XML_Char*, const XML_Char*) {
  ParseState& state = stateOf(data);
  if (!state.declaresEntity) state.stopLine = lineAtEventEnd(state);
  state.declaresEntity = true;
  XML_StopParser(state.parser, XML_FALSE);
}

// Encodings expat does not know are read when they have one byte per
// character: the built-in tables, else the system's converter.
int onUnknownEncoding(void* data, const XML_Char* name, XML_Encoding* info) {
  info->data = nullptr;
  info->convert = nullptr;
  info->release = nullptr;
  if (!builtInEncodingMap(name, info->map) && !systemEncodingMap(name, info->map)) {
    guarded(data, [&] { stateOf(data).unknownEncoding = name; });
    return XML_STATUS_ERROR;
  }
  return XML_STATUS_OK;
}

struct ParserDeleter {
  void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

}  // namespace

namespace {

// Parses the bytes `read` delivers into the buffers it is given (0 at the
// end; readFailed set when the input cannot be read any further).
template <typename Read>
ParsedXml parseXml(Read read, uint64_t size) {
  ParsedXml parsed;
  ParseState state;
  state.parsed = &parsed;
  state.fileSize = size;

  std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(nullptr));
  if (!parser) throw std::bad_alloc();
  state.parser = parser.get();
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), onStartElement, onEndElement);
  XML_SetCharacterDataHandler(parser.get(), onCharacters);
  XML_SetEntityDeclHandler(parser.get(), onEntityDeclaration);
  XML_SetUnknownEncodingHandler(parser.get(), onUnknownEncoding, &state);
  // No external DTD or parameter entity is ever read (no external entity
  // handler is installed either).
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

  XmlErrorContext errors;
  bool failed = false;
  bool readFailed = false;
  bool last = false;
  if (size > 0 && size <= WHOLE_DOCUMENT_LIMIT) {
    // A small document is read whole and parsed in one final call. Expat
    // then keeps no count of lines and columns over every byte (a tenth of
    // the parse), and the lines of elements are counted here instead, where
    // line breaks are the bytes they are in ASCII: in UTF-8 and the
    // single-byte codes expat takes, not in UTF-16, whose text has zero
    // bytes. One byte more than the size tells a file that has grown.
    const size_t capacity = static_cast<size_t>(size) + 1;
    char* buffer = static_cast<char*>(XML_GetBuffer(parser.get(), static_cast<int>(capacity)));
    if (buffer == nullptr) throw std::bad_alloc();
    size_t count = 0;
    while (count < capacity) {
      const size_t added = read(buffer + count, capacity - count, readFailed);
      if (added == 0) break;
      count += added;
    }
    last = count < capacity && !readFailed;
    state.countsLines = last && std::memchr(buffer, 0, count) == nullptr;
    state.countedTo = buffer;
    if (XML_ParseBuffer(parser.get(), static_cast<int>(count), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
      failed = true;
      last = true;
    }
    errors.sawRoot = !parsed.elements.empty();
  }
  for (; !last;) {
    void* buffer = XML_GetBuffer(parser.get(), READ_CHUNK);
    if (buffer == nullptr) throw std::bad_alloc();
    size_t count = read(buffer, static_cast<size_t>(READ_CHUNK), readFailed);
    last = count == 0;
    if (XML_ParseBuffer(parser.get(), static_cast<int>(count), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
      failed = true;
      break;
    }
    errors.sawRoot = errors.sawRoot || !parsed.elements.empty();
  }

  if (state.outOfMemory || XML_GetErrorCode(parser.get()) == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
  if (state.declaresEntity) {
    throw LoadError("line " + std::to_string(state.stopLine) +
                    ": the document declares an entity; entity declarations are not accepted");
  }
  if (readFailed) throw LoadError("line 1: cannot read the file");
  if (failed) {
    errors.sawRoot = errors.sawRoot || !parsed.elements.empty();
    errors.openElement = state.open.empty() ? nullptr : state.open.back().element;
    errors.unknownEncoding = state.unknownEncoding;
    throw LoadError(xmlErrorText(parser.get(), errors));
  }
  closeArray(state);
  return parsed;
}

}  // namespace

ParsedXml parseXmlFile(const std::string& path) {
  Tools::FileHandle file(Tools::openFile(path, "rb"));
  if (!file) throw LoadError("cannot open the file: " + Tools::systemErrorText(errno));
  const uint64_t size = Tools::regularFileSize(path).value_or(0);
  return parseXml(
      [&file](void* buffer, size_t capacity, bool& readFailed) {
        size_t count = std::fread(buffer, 1, capacity, file.get());
        readFailed = count == 0 && std::ferror(file.get());
        return count;
      },
      size);
}

ParsedXml parseXmlMemory(const void* data, size_t size, const std::string&) {
  const char* bytes = static_cast<const char*>(data);
  const size_t total = bytes ? size : 0;
  size_t position = 0;
  return parseXml(
      [&](void* buffer, size_t capacity, bool&) {
        size_t count = std::min(capacity, total - position);
        if (count > 0) std::memcpy(buffer, bytes + position, count);
        position += count;
        return count;
      },
      total);
}

}  // namespace Zent::Collada
