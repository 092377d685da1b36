// The JSON Feed reader (versions 1 and 1.1).
//
// The body is read with a SAX pass against the fields a JSON Feed defines:
// member names match without regard to ASCII case (the last of duplicates
// wins), unknown members are skipped whatever they hold, null is accepted
// everywhere, and a known member of another type fails the reading.
//
// When the caller asks for deferred bodies, the library reads a skeleton of
// the document without its long strings (json_strings.h): the reader counts
// the strings it is handed to find the cut ones, keeps the items' bodies
// among them as views into the document and decodes the others. A skeleton
// the library refuses is read again as the whole document, for the
// library's own error.
#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

#include <fmt/format.h>

#include "app/dates/dates.h"
#include "app/xml/encoding.h"
#include "app/feed/json_strings.h"
#include "app/feed/readers.h"
#include "app/feed/text.h"
#include "app/net/url.h"
#include "base/ascii.h"

namespace feeds {
namespace {

enum class Type { kString, kBool, kInt, kObject, kArray, kAny };

struct Schema;
struct Field {
  std::string_view name;
  Type type;
  const Schema* object = nullptr;  // kObject, or the elements of a kArray
  Type element = Type::kAny;       // kArray: the elements' type
  int capture = -1;                // item fields the reader keeps
};
struct Schema {
  std::string_view name;
  const Field* fields;
  std::size_t count;
};

enum Capture { kTitle, kSummary, kUrl, kId, kDatePublished, kLanguage, kContentHtml, kContentText, kCaptures };

constexpr Field kAuthorFields[] = {
    {"name", Type::kString}, {"url", Type::kString}, {"avatar", Type::kString}};
constexpr Schema kAuthor{"author", kAuthorFields, std::size(kAuthorFields)};

constexpr Field kHubFields[] = {{"type", Type::kString}, {"url", Type::kString}};
constexpr Schema kHub{"hub", kHubFields, std::size(kHubFields)};

constexpr Field kAttachmentFields[] = {
    {"url", Type::kString},           {"mime_type", Type::kString},
    {"title", Type::kString},         {"size_in_bytes", Type::kInt},
    {"duration_in_seconds", Type::kInt}};
constexpr Schema kAttachment{"attachment", kAttachmentFields, std::size(kAttachmentFields)};

constexpr Field kItemFields[] = {
    {"id", Type::kString, nullptr, Type::kAny, kId},
    {"url", Type::kString, nullptr, Type::kAny, kUrl},
    {"external_url", Type::kString},
    {"title", Type::kString, nullptr, Type::kAny, kTitle},
    {"content_html", Type::kString, nullptr, Type::kAny, kContentHtml},
    {"content_text", Type::kString, nullptr, Type::kAny, kContentText},
    {"summary", Type::kString, nullptr, Type::kAny, kSummary},
    {"image", Type::kString},
    {"banner_image", Type::kString},
    {"date_published", Type::kString, nullptr, Type::kAny, kDatePublished},
    {"date_modified", Type::kString},
    {"language", Type::kString, nullptr, Type::kAny, kLanguage},
    {"author", Type::kObject, &kAuthor},
    {"authors", Type::kArray, &kAuthor, Type::kObject},
    {"tags", Type::kArray, nullptr, Type::kString},
    {"attachments", Type::kArray, &kAttachment, Type::kObject},
};
constexpr Schema kItem{"item", kItemFields, std::size(kItemFields)};

constexpr Field kFeedFields[] = {
    {"version", Type::kString},
    {"title", Type::kString},
    {"home_page_url", Type::kString},
    {"feed_url", Type::kString},
    {"description", Type::kString},
    {"user_comment", Type::kString},
    {"next_url", Type::kString},
    {"icon", Type::kString},
    {"favicon", Type::kString},
    {"language", Type::kString},
    {"expired", Type::kBool},
    {"author", Type::kObject, &kAuthor},
    {"authors", Type::kArray, &kAuthor, Type::kObject},
    {"hubs", Type::kArray, &kHub, Type::kObject},
    {"items", Type::kArray, &kItem, Type::kObject},
};
constexpr Schema kFeed{"feed", kFeedFields, std::size(kFeedFields)};

const char* typeName(Type t) {
  switch (t) {
    case Type::kString: return "string";
    case Type::kBool: return "bool";
    case Type::kInt: return "int64";
    case Type::kObject: return "object";
    case Type::kArray: return "array";
    default: return "value";
  }
}

// A body member whose string may stay in the document.
bool deferrable(int capture) {
  return capture == kSummary || capture == kContentHtml || capture == kContentText;
}

struct RawItem {
  std::string fields[kCaptures];
  std::vector<Enclosure> attachments;  // those with a url are kept
  std::string_view cut[kCaptures];  // instead of fields[]: a long string's contents, undecoded
  bool has(int capture) const { return !fields[capture].empty() || !cut[capture].empty(); }
};

class Reader : public nlohmann::json_sax<nlohmann::json> {
 public:
  // `cut`: the strings left out of the text being read, or null.
  Reader(bool content, const std::vector<CutString>* cut) : content_(content), cut_(cut) {}

  std::vector<RawItem> items;
  std::string feedLanguage;
  std::string error;

  bool null() override { return value(nullptr, Type::kAny, "null"); }
  bool boolean(bool) override { return value(nullptr, Type::kBool, "bool"); }
  bool number_integer(number_integer_t v) override {
    lastInt_ = v;
    return value(nullptr, Type::kInt, "number");
  }
  bool number_unsigned(number_unsigned_t v) override {
    lastInt_ = v > std::uint64_t(INT64_MAX) ? 0 : static_cast<std::int64_t>(v);
    return value(nullptr, v > std::uint64_t(INT64_MAX) ? Type::kAny : Type::kInt, "number");
  }
  bool number_float(number_float_t, const string_t& s) override {
    return value(nullptr, Type::kAny, "number " + s);
  }
  bool string(string_t& s) override {
    const std::string_view cut = takeCut();
    return value(&s, Type::kString, "string", cut);
  }
  bool binary(binary_t&) override { return value(nullptr, Type::kAny, "binary"); }

  bool start_object(std::size_t) override {
    if (skipDepth_ > 0) return ++skipDepth_, true;
    Expect e = expected();
    if (e.skip) return skipDepth_ = 1, true;
    if (frames_.empty()) return push(frame(Frame::kObject, &kFeed));
    if (e.type != Type::kObject) return mismatch("object", e);
    if (e.schema == &kItem) items.emplace_back(), inItem_ = true;
    if (e.schema == &kAttachment && inItem_) items.back().attachments.emplace_back();
    return push(frame(Frame::kObject, e.schema));
  }
  bool end_object() override {
    if (skipDepth_ > 0) return endSkipped();
    if (frames_.back().schema == &kItem) inItem_ = false;
    frames_.pop_back();
    afterValue();
    return true;
  }
  bool start_array(std::size_t) override {
    if (skipDepth_ > 0) return ++skipDepth_, true;
    Expect e = expected();
    if (e.skip) return skipDepth_ = 1, true;
    if (frames_.empty()) return fail("json: cannot unmarshal array into a feed object");
    if (e.type != Type::kArray || !e.field) return mismatch("array", e);
    if (e.field->name == "items" && frames_.back().schema == &kFeed) items.clear();
    Frame f = frame(Frame::kArray, e.field->object);
    f.element = e.field->element;
    return push(f);
  }
  bool end_array() override {
    if (skipDepth_ > 0) return endSkipped();
    frames_.pop_back();
    afterValue();
    return true;
  }
  bool key(string_t& k) override {
    // A cut key is longer than any member name: it stays unknown.
    takeCut();
    if (skipDepth_ > 0) return true;
    Frame& f = frames_.back();
    if (f.kind != Frame::kObject) return true;
    f.field = nullptr;
    f.unknown = true;
    for (std::size_t i = 0; i < f.schema->count; ++i) {
      if (base::equalsIgnoreAsciiCase(f.schema->fields[i].name, k)) {
        f.field = &f.schema->fields[i];
        f.unknown = false;
        break;
      }
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    std::string_view what = ex.what();
    if (what.starts_with("[json.exception.")) {
      auto close = what.find("] ");
      if (close != std::string_view::npos) what.remove_prefix(close + 2);
    }
    if (error.empty()) error = "json: " + std::string(what);
    return false;
  }

 private:
  struct Frame {
    enum Kind { kObject, kArray } kind = kObject;
    const Schema* schema = nullptr;
    const Field* field = nullptr;  // object: the member being read
    bool unknown = false;          // object: the member is not a known one
    Type element = Type::kAny;     // array: the elements' type
  };
  static Frame frame(Frame::Kind kind, const Schema* schema = nullptr) {
    Frame f;
    f.kind = kind;
    f.schema = schema;
    return f;
  }
  struct Expect {
    bool skip = false;
    Type type = Type::kAny;
    const Schema* schema = nullptr;
    const Field* field = nullptr;
  };

  Expect expected() const {
    Expect e;
    if (frames_.empty()) return e;
    const Frame& f = frames_.back();
    if (f.kind == Frame::kObject) {
      if (f.unknown || !f.field) {
        e.skip = true;
      } else {
        e.type = f.field->type;
        e.schema = f.field->object;
        e.field = f.field;
      }
    } else {
      e.type = f.element;
      e.schema = f.schema;
    }
    return e;
  }

  // The contents of the string the library hands over next when it is one
  // of the cut ones, else empty.
  std::string_view takeCut() {
    std::string_view contents;
    if (cut_ && nextCut_ < cut_->size() && (*cut_)[nextCut_].ordinal == ordinal_)
      contents = (*cut_)[nextCut_++].contents;
    ++ordinal_;
    return contents;
  }

  bool push(const Frame& f) {
    frames_.push_back(f);
    return true;
  }

  // The end of a value inside an object: the next key picks the member.
  void afterValue() {
    if (!frames_.empty() && frames_.back().kind == Frame::kObject) frames_.back().field = nullptr;
  }

  std::string where(const Expect& e) const {
    std::string path;
    for (const Frame& f : frames_) {
      if (f.kind == Frame::kObject && f.field) path += std::string(path.empty() ? "" : ".") + std::string(f.field->name);
    }
    (void)e;
    return path;
  }

  bool mismatch(std::string_view got, const Expect& e) {
    return fail(fmt::format("json: cannot unmarshal {} into field {} of type {}", got, where(e),
                            typeName(e.type)));
  }

  bool fail(std::string msg) {
    if (error.empty()) error = std::move(msg);
    return false;
  }

  // The end of a container inside a skipped value (or of the value itself).
  bool endSkipped() {
    if (--skipDepth_ == 0) afterValue();
    return true;
  }

  // `cut`: the contents of the string value `s` stands for, when it was cut.
  bool value(string_t* s, Type got, std::string_view gotName, std::string_view cut = {}) {
    if (skipDepth_ > 0) return true;
    if (frames_.empty()) return fail("json: cannot unmarshal " + std::string(gotName) + " into a feed object");
    Expect e = expected();
    if (!e.skip && gotName != "null" && e.type != Type::kAny && got != e.type) return mismatch(gotName, e);
    afterValue();
    if (e.skip) return true;
    if (gotName == "null") {
      // A null entry of "items" is an empty item.
      if (frames_.back().kind == Frame::kArray && frames_.back().schema == &kItem) items.emplace_back();
      return true;
    }
    if (e.field && frames_.back().schema == &kAttachment && inItem_ && !items.back().attachments.empty()) {
      attachmentMember(items.back().attachments.back(), e.field->name, s, cut);
      return true;
    }
    if (s && e.field && frames_.back().schema == &kFeed && e.field->name == "language") {
      feedLanguage = cut.empty() ? std::move(*s) : decodeJsonString(cut);
      return true;
    }
    if (s && inItem_ && e.field && e.field->capture >= 0 && frames_.back().schema == &kItem &&
        (content_ || e.field->capture < kContentHtml))
      keep(items.back(), e.field->capture, *s, cut);
    return true;
  }

  // A member of an attachment: its url, type or size.
  void attachmentMember(Enclosure& a, std::string_view name, string_t* s, std::string_view cut) {
    if (name == "size_in_bytes") {
      a.length = lastInt_ > 0 ? lastInt_ : 0;
      return;
    }
    if (!s) return;
    std::string* to = name == "url" ? &a.url : name == "mime_type" ? &a.type : nullptr;
    if (to) *to = cut.empty() ? std::move(*s) : decodeJsonString(cut);
  }

  void keep(RawItem& item, int capture, std::string& s, std::string_view cut) {
    item.cut[capture] = {};
    if (cut.empty()) {
      item.fields[capture] = std::move(s);
    } else if (deferrable(capture)) {
      item.fields[capture].clear();
      item.cut[capture] = cut;
    } else {
      item.fields[capture] = decodeJsonString(cut);
    }
  }

  std::vector<Frame> frames_;   // known containers only: a few levels deep
  std::size_t skipDepth_ = 0;   // open containers inside a skipped value
  bool inItem_ = false;
  const bool content_;          // the content members are kept
  const std::vector<CutString>* cut_;
  std::size_t nextCut_ = 0;     // the next of *cut_
  std::size_t ordinal_ = 0;     // of the next string the library hands over
  std::int64_t lastInt_ = 0;    // the integer the library handed over last
};

// Reads `text` into `reader`; the library's exception, if it throws, as an error.
base::Result<bool> saxRead(std::string_view text, Reader& reader) {
  try {
    return nlohmann::json::sax_parse(text.begin(), text.end(), &reader, nlohmann::json::input_format_t::json,
                                     /*strict=*/true, /*ignore_comments=*/false);
  } catch (const std::exception& e) {
    return base::Error(std::string("json: ") + e.what());
  }
}

// Sets the item's body from the member `capture`, kept or cut.
void setBody(Item& it, RawItem& r, int capture, MarkupForm form) {
  if (r.cut[capture].empty()) {
    it.description = form == MarkupForm::kJsonPlainText ? plainTextAsHtml(r.fields[capture])
                                                        : std::move(r.fields[capture]);
    return;
  }
  it.descriptionMarkup = r.cut[capture];
  it.markupForm = form;
}

}  // namespace

base::Result<std::vector<Item>> readJsonFeed(std::string_view body, const ReadOptions& opts) {
  // Only blanks, tabs, CR and LF may come before the first token; the JSON
  // library would pass over a byte-order mark, so refuse it here.
  std::size_t i = 0;
  while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\r' || body[i] == '\n')) ++i;
  if (i < body.size() && static_cast<unsigned char>(body[i]) >= 0x80)
    return base::Error(fmt::format("json: invalid character {} looking for beginning of value",
                                   fmt::format("0x{:02x}", static_cast<unsigned char>(body[i]))));
  std::string sanitized;
  if (!xml::validUtf8(body)) {
    sanitized = xml::sanitizeUtf8(body);
    body = sanitized;
  }
  const bool content = opts.body == BodySource::kContent;
  std::optional<JsonSkeleton> skeleton;
  if (opts.deferBodies && sanitized.empty()) skeleton = cutLongStrings(body);
  std::optional<Reader> reader;
  if (skeleton) {
    reader.emplace(content, &skeleton->cut);
    auto ok = saxRead(skeleton->text, *reader);
    if (!ok || !*ok || !reader->error.empty()) reader.reset();  // read the whole for the error
  }
  if (!reader) {
    reader.emplace(content, nullptr);
    auto ok = saxRead(body, *reader);
    if (!ok) return ok.error();
    if (!*ok || !reader->error.empty())
      return base::Error(reader->error.empty() ? std::string("json: cannot read the feed") : reader->error);
  }
  std::vector<Item> items;
  items.reserve(reader->items.size());
  for (RawItem& r : reader->items) {
    Item it;
    it.title = std::move(r.fields[kTitle]);
    if (r.has(kContentHtml)) setBody(it, r, kContentHtml, MarkupForm::kJsonString);
    else if (r.has(kContentText)) setBody(it, r, kContentText, MarkupForm::kJsonPlainText);
    else setBody(it, r, kSummary, MarkupForm::kJsonString);
    // A JSON string may hold any control character (\u001b): the link is one clean line.
    it.link = net::cleanLink(r.fields[kUrl]);
    it.guid = std::move(r.fields[kId]);
    it.published = std::move(r.fields[kDatePublished]);
    if (!it.published.empty()) it.publishedTime = dates::parseDate(it.published);
    it.language = r.has(kLanguage) ? std::move(r.fields[kLanguage]) : reader->feedLanguage;
    for (Enclosure& a : r.attachments) {
      a.url = net::cleanLink(a.url);
      if (!a.url.empty()) it.enclosures.push_back(std::move(a));
    }
    items.push_back(std::move(it));
  }
  return items;
}

}  // namespace feeds
