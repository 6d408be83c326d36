#include "zentanimcompiler/collada/xml_parse.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlversion.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "libzentanimtool/core/file_system.h"
#include "zentanimcompiler/collada/load_error.h"
#include "zentanimcompiler/collada/number_text.h"
#include "zentanimcompiler/collada/xml_access.h"

namespace Zent::Collada {
namespace {

#if LIBXML_VERSION >= 21200
using ErrorPointer = const xmlError*;
#else
using ErrorPointer = xmlErrorPtr;
#endif

struct ParseState {
  std::string firstError;
  bool declaresEntity = false;
  long entityLine = 0;
  bool outOfMemory = false;
  uint64_t fileSize = 0;
  std::unordered_map<const xmlNode*, FloatArrayNumbers>* floatArrays = nullptr;
  // The float_array whose text is arriving.
  const xmlNode* openArray = nullptr;
  std::unique_ptr<FloatListParser> arrayParser;
};

ParseState& stateOf(void* context) {
  return *static_cast<ParseState*>(static_cast<xmlParserCtxt*>(context)->_private);
}

void closeArray(ParseState& state) {
  if (state.openArray == nullptr) return;
  state.arrayParser->finish();
  FloatArrayNumbers& numbers = (*state.floatArrays)[state.openArray];
  if (numbers.problem.empty()) numbers.problem = state.arrayParser->problem();
  state.arrayParser.reset();
  state.openArray = nullptr;
}

// Exceptions must not cross libxml2's C frames: a failed allocation in a
// callback stops the parse instead.
template <class Body>
void guarded(void* context, Body&& body) {
  try {
    body();
  } catch (const std::bad_alloc&) {
    stateOf(context).outOfMemory = true;
    xmlStopParser(static_cast<xmlParserCtxt*>(context));
  }
}

// Character data (and CDATA) of a float_array goes to its number parser;
// everything else into the tree as usual.
void feedCharacters(void* context, const xmlChar* text, int length) {
  ParseState& state = stateOf(context);
  const xmlNode* node = static_cast<xmlParserCtxt*>(context)->node;
  if (node != nullptr && node != state.openArray && node->type == XML_ELEMENT_NODE &&
      xmlStrEqual(node->name, BAD_CAST "float_array")) {
    closeArray(state);
    auto [entry, added] = state.floatArrays->try_emplace(node);
    state.openArray = node;
    state.arrayParser = std::make_unique<FloatListParser>(entry->second.values);
    // Room for the declared count, when the file is large enough to hold it.
    std::optional<uint64_t> count = parseUnsigned(attributeOr(node, "count", ""));
    if (added && count && *count <= state.fileSize / 2 + 1) entry->second.values.reserve(static_cast<size_t>(*count));
    if (!added) entry->second.problem = "its numbers are interrupted by an element";
  }
  if (node != nullptr && node == state.openArray) {
    state.arrayParser->feed(std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length)));
    return;
  }
  xmlSAX2Characters(context, text, length);
}

void onCharacters(void* context, const xmlChar* text, int length) {
  guarded(context, [&] { feedCharacters(context, text, length); });
}

void onEndElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri) {
  guarded(context, [&] {
    ParseState& state = stateOf(context);
    if (state.openArray != nullptr && static_cast<xmlParserCtxt*>(context)->node == state.openArray) closeArray(state);
  });
  xmlSAX2EndElementNs(context, localName, prefix, uri);
}

void keepFirstError(void* data, ErrorPointer error) {
  auto* state = static_cast<ParseState*>(data);
  if (error == nullptr || error->level < XML_ERR_ERROR || !state->firstError.empty()) return;
  try {
    std::string message = error->message != nullptr ? error->message : "XML error";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    state->firstError = "line " + std::to_string(error->line) + ": " + message;
  } catch (const std::bad_alloc&) {
    state->outOfMemory = true;
  }
}

// Replaces libxml2's entity declaration handler: the first declaration of any
// entity (general or parameter) stops the parse.
void refuseEntity(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  auto* parser = static_cast<xmlParserCtxt*>(context);
  auto* state = static_cast<ParseState*>(parser->_private);
  if (!state->declaresEntity) {
    state->declaresEntity = true;
    state->entityLine = xmlSAX2GetLineNumber(parser);
  }
  xmlStopParser(parser);
}

int readFromFile(void* context, char* buffer, int length) {
  std::FILE* file = static_cast<std::FILE*>(context);
  size_t count = std::fread(buffer, 1, static_cast<size_t>(length), file);
  if (count == 0 && std::ferror(file)) return -1;
  return static_cast<int>(count);
}

int closeFile(void* context) { return std::fclose(static_cast<std::FILE*>(context)); }

// Bytes already in memory, handed to libxml2 in the pieces it asks for.
struct MemoryInput {
  const char* data;
  size_t size;
  size_t position = 0;
};

int readFromMemory(void* context, char* buffer, int length) {
  MemoryInput& input = *static_cast<MemoryInput*>(context);
  size_t count = std::min(static_cast<size_t>(length), input.size - input.position);
  if (count > 0) std::memcpy(buffer, input.data + input.position, count);
  input.position += count;
  return static_cast<int>(count);
}

int closeMemory(void*) { return 0; }

// libxml2 reports through a process-wide structured handler; this installs
// ours for the duration of one parse and puts the previous one back.
class ErrorHandlerScope {
 public:
  explicit ErrorHandlerScope(ParseState& state)
      : previousHandler_(xmlStructuredError), previousContext_(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(&state, keepFirstError);
  }
  ~ErrorHandlerScope() { xmlSetStructuredErrorFunc(previousContext_, previousHandler_); }
  ErrorHandlerScope(const ErrorHandlerScope&) = delete;
  ErrorHandlerScope& operator=(const ErrorHandlerScope&) = delete;

 private:
  xmlStructuredErrorFunc previousHandler_;
  void* previousContext_;
};

struct ParserDeleter {
  void operator()(xmlParserCtxt* parser) const { xmlFreeParserCtxt(parser); }
};

}  // namespace

void XmlDocumentDeleter::operator()(xmlDoc* document) const { xmlFreeDoc(document); }

namespace {

// Parses what the read callback delivers; close is called on the input in
// every case. size is the input's length when known (0 otherwise).
ParsedXml parseXml(xmlInputReadCallback read, xmlInputCloseCallback close, void* input, uint64_t size,
                   const std::string& name) {
  ParsedXml parsed;
  ParseState state;
  state.floatArrays = &parsed.floatArrays;
  state.fileSize = size;
  ErrorHandlerScope errors(state);
  std::unique_ptr<xmlParserCtxt, ParserDeleter> parser(xmlNewParserCtxt());
  if (!parser) {
    close(input);
    throw LoadError("out of memory");
  }
  parser->_private = &state;
  parser->sax->entityDecl = refuseEntity;
  parser->sax->characters = onCharacters;
  parser->sax->ignorableWhitespace = onCharacters;  // white space separates numbers too
  parser->sax->cdataBlock = onCharacters;
  parser->sax->endElementNs = onEndElement;
  // Huge text nodes are allowed (long sampled clips hold tens of megabytes in
  // one array); entities are never substituted and nothing is fetched.
  const int options = XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_COMPACT | XML_PARSE_BIG_LINES;
  // The read callbacks keep libxml2 from opening the path itself (and from
  // decompressing it).
  parsed.document.reset(xmlCtxtReadIO(parser.get(), read, close, input, name.c_str(), nullptr, options));

  if (state.outOfMemory) throw std::bad_alloc();
  if (state.declaresEntity) {
    throw LoadError("line " + std::to_string(state.entityLine) +
                    ": the document declares an entity; entity declarations are not accepted");
  }
  if (!parsed.document || !parser->wellFormed) {
    throw LoadError(state.firstError.empty() ? "not a well-formed XML document" : state.firstError);
  }
  closeArray(state);
  return parsed;
}

}  // namespace

ParsedXml parseXmlFile(const std::string& path) {
  xmlInitParser();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw LoadError("cannot open the file: " + Tools::systemErrorText(errno));
  std::optional<uint64_t> size = Tools::regularFileSize(path);
  return parseXml(readFromFile, closeFile, file, size.value_or(0), path);
}

ParsedXml parseXmlMemory(const void* data, size_t size, const std::string& name) {
  xmlInitParser();
  MemoryInput input{static_cast<const char*>(data), data ? size : 0};
  return parseXml(readFromMemory, closeMemory, &input, size, name);
}

}  // namespace Zent::Collada
