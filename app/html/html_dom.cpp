#include "app/html/html_dom.h"

#include "app/html/html_hook.h"
#include "app/html/html_end.h"

#include <cstring>
#include <thread>

namespace html {

// One MyHTML instance per thread, plus one spare tree for reuse (creating a
// tree costs several times more than parsing a short description).
struct Document::Engine {
  myhtml_t* myhtml = nullptr;
  myhtml_tree_t* spare = nullptr;
  std::thread::id owner;

  ~Engine() {
    if (spare) myhtml_tree_destroy(spare);
    if (myhtml) myhtml_destroy(myhtml);
  }
};

namespace {

// Trees that parsed more than this are destroyed instead of kept as the
// spare, so that one huge description does not pin its memory.
constexpr std::size_t kSpareMaxInput = 256 * 1024;

// At most this many character references are rewritten for MyHTML in one
// input (plus one at its very end), see Document::feed.
constexpr int kMaxRewrittenReferences = 32;

// Where the first "<plaintext" (in any letter case) starts, else npos.
// Everything after a plaintext start tag is text, and MyHTML leaves that
// state at the end of a chunk, so the input is never cut after it.
std::size_t findPlaintext(std::string_view s) {
  constexpr std::string_view kTag = "<plaintext";
  for (std::size_t lt = s.find('<'); lt != std::string_view::npos; lt = s.find('<', lt + 1)) {
    if (s.size() - lt < kTag.size()) break;
    bool same = true;
    for (std::size_t k = 1; k < kTag.size() && same; ++k) {
      char ch = s[lt + k];
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      same = ch == kTag[k];
    }
    if (same) return lt;
  }
  return std::string_view::npos;
}

}  // namespace

base::Result<Document> Document::run(std::string_view html, bool fragment, TagId context) {
  static thread_local std::shared_ptr<Engine> tls;
  if (!tls) {
    auto e = std::make_shared<Engine>();
    e->owner = std::this_thread::get_id();
    e->myhtml = myhtml_create();
    if (!e->myhtml) return base::Error("html parser: out of memory");
    if (myhtml_init(e->myhtml, MyHTML_OPTIONS_PARSE_MODE_SINGLE, 1, 0) != MyHTML_STATUS_OK) {
      myhtml_destroy(e->myhtml);
      e->myhtml = nullptr;
      return base::Error("html parser: cannot initialise");
    }
    tls = std::move(e);
  }
  myhtml_tree_t* tree = tls->spare;
  tls->spare = nullptr;
  if (!tree) {
    tree = myhtml_tree_create();
    if (!tree) return base::Error("html parser: out of memory");
    if (myhtml_tree_init(tree, tls->myhtml) != MyHTML_STATUS_OK) {
      myhtml_tree_destroy(tree);
      return base::Error("html parser: cannot initialise a tree");
    }
  } else {
    myhtml_tree_clean(tree);
  }
  detail::TokenHook hook;
  hook.maxDepth = kMaxDepth;
  myhtml_callback_before_token_done_set(tree, detail::beforeToken, &hook);
  Document doc(tls, tree, fragment, html.size());
  // MyHTML garbles the text around NUL characters that it drops from body
  // text ("x\0\0abc\0a" came out as "xabcb"), so they are removed here, as
  // the tree construction would drop them from body text anyway.
  if (html.find('\0') != std::string_view::npos) {
    doc.input_ = std::make_unique<std::string>();
    doc.input_->reserve(html.size());
    for (char ch : html)
      if (ch != '\0') doc.input_->push_back(ch);
    html = *doc.input_;
  }
  if (doc.feed(html, context) != MyHTML_STATUS_OK)
    return base::Error("html parser: cannot parse (out of memory)");
  // The input ended inside a tag: the standard drops the tag (a lone "<" is
  // text), so the input is read once more without it.
  detail::CutOff cut = detail::cutOffTag(tree);
  std::size_t start = std::string_view::npos;  // the '<' of a cut-off tag
  if (cut.lone && !html.empty() && html.back() == '<') {
    start = html.size() - 1;
  } else if (cut.name != std::string_view::npos) {
    // Offsets count the bytes fed, rewritten references included.
    std::size_t name = cut.name;
    for (const auto& [fedAt, grew] : doc.grown_)
      if (cut.name > fedAt) name = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(name) - grew);
    if (name >= 1 && name <= html.size() && html[name - 1] == '<') start = name - 1;
    else if (name >= 2 && name <= html.size() && html.substr(name - 2, 2) == "</") start = name - 2;
  }
  if (start != std::string_view::npos) {
    auto again = std::make_unique<std::string>(html.substr(0, start));
    if (cut.lone) again->append("&lt;");
    myhtml_tree_clean(tree);
    hook.split.clear();
    hook.markers.clear();
    hook.hidden.clear();
    myhtml_callback_before_token_done_set(tree, detail::beforeToken, &hook);
    if (doc.feed(*again, context) != MyHTML_STATUS_OK)
      return base::Error("html parser: cannot parse (out of memory)");
    doc.input_ = std::move(again);
  }
  if (myhtml_parse_chunk_end(tree) != MyHTML_STATUS_OK)
    return base::Error("html parser: cannot parse (out of memory)");
  myhtml_callback_before_token_done_set(tree, nullptr, nullptr);
  if (!detail::joinTextRuns(tree, hook))
    return base::Error("html parser: cannot parse (out of memory)");
  return doc;
}

mystatus_t Document::feed(std::string_view html, TagId context) {
  myhtml_encoding_set(tree_, MyENCODING_UTF_8);
  bool first = true;
  auto chunk = [&](std::string_view s) {
    // MyHTML reads the pointer only when the size is not zero.
    const char* data = s.empty() ? "" : s.data();
    mystatus_t st = first && fragment_
        ? myhtml_parse_chunk_fragment_single(tree_, data, s.size(), context, MyHTML_NAMESPACE_HTML)
        : myhtml_parse_chunk_single(tree_, data, s.size());
    first = false;
    return st;
  };
  // Named references that MyHTML would misread where they end a text or an
  // attribute value are cut out into chunks of their own and written as the
  // standard reads them where they stand (html_end.h).
  std::size_t from = 0;
  std::size_t fed = 0;  // bytes fed so far
  pieces_.clear();
  grown_.clear();
  // Only the input before a plaintext start tag is cut.
  const std::size_t plain = findPlaintext(html);
  auto before = [plain](std::size_t pos) { return pos < plain ? pos : std::string_view::npos; };
  // MyHTML's cost per chunk grows with the chunks before it, so only the
  // first few such references are fed apart, and always one that ends the
  // input (the common case: a description cut at a fixed length).
  // (memrchr: the string's own rfind steps back one byte at a time.)
  const void* lastAmp = html.empty() ? nullptr : ::memrchr(html.data(), '&', html.size());
  std::size_t last = lastAmp == nullptr ? std::string_view::npos
                                        : static_cast<std::size_t>(static_cast<const char*>(lastAmp) - html.data());
  if (last != std::string_view::npos && last + detail::refToRewrite(html, last) != html.size())
    last = std::string_view::npos;
  last = before(last);
  int left = kMaxRewrittenReferences;
  // "</>" in text: the same limit, for the same reason.
  int leftEmpty = kMaxRewrittenReferences;
  constexpr std::string_view kEmptyEnd = "</>";
  std::size_t amp = before(html.find('&'));
  std::size_t empty = before(html.find(kEmptyEnd));
  while (amp != std::string_view::npos || empty != std::string_view::npos) {
    if (empty != std::string_view::npos && (amp == std::string_view::npos || empty < amp)) {
      if (leftEmpty-- == 0) {
        empty = std::string_view::npos;
        continue;
      }
      if (empty > from || first) {
        mystatus_t st = chunk(html.substr(from, empty - from));
        if (st != MyHTML_STATUS_OK) return st;
      }
      fed += empty - from;
      if (detail::inText(tree_)) {
        grown_.emplace_back(fed, -static_cast<std::ptrdiff_t>(kEmptyEnd.size()));
      } else {
        mystatus_t st = chunk(kEmptyEnd);
        if (st != MyHTML_STATUS_OK) return st;
        fed += kEmptyEnd.size();
      }
      from = empty + kEmptyEnd.size();
      empty = before(html.find(kEmptyEnd, from));
      continue;
    }
    if (left == 0) {
      if (last != std::string_view::npos && amp <= last) {
        amp = last;
      } else {
        amp = std::string_view::npos;
        continue;
      }
    }
    const std::size_t len = detail::refToRewrite(html, amp);
    if (len == 0) {
      amp = before(html.find('&', amp + 1));
      continue;
    }
    --left;
    if (amp > from || first) {
      mystatus_t st = chunk(html.substr(from, amp - from));
      if (st != MyHTML_STATUS_OK) return st;
    }
    std::string_view ref = html.substr(amp, len);
    std::string rewritten = detail::rewriteRef(tree_, ref);
    if (!rewritten.empty()) {
      grown_.emplace_back(fed + (amp - from),
                          static_cast<std::ptrdiff_t>(rewritten.size() - ref.size()));
      ref = pieces_.emplace_back(std::move(rewritten));
    }
    fed += (amp - from) + ref.size();
    mystatus_t st = chunk(ref);
    if (st != MyHTML_STATUS_OK) return st;
    from = amp + len;
    amp = before(html.find('&', from));
    if (empty != std::string_view::npos && empty < from) empty = before(html.find(kEmptyEnd, from));
  }
  if (from < html.size() || first) return chunk(html.substr(from));
  return MyHTML_STATUS_OK;
}

base::Result<Document> Document::parse(std::string_view html) {
  return run(html, false, MyHTML_TAG_DIV);
}

base::Result<Document> Document::parseFragment(std::string_view html, TagId context) {
  return run(html, true, context);
}

Document::Document(Document&& o) noexcept
    : engine_(std::move(o.engine_)),
      tree_(o.tree_),
      fragment_(o.fragment_),
      inSize_(o.inSize_),
      input_(std::move(o.input_)),
      pieces_(std::move(o.pieces_)),
      grown_(std::move(o.grown_)) {
  o.tree_ = nullptr;
}

Document& Document::operator=(Document&& o) noexcept {
  if (this != &o) {
    release();
    engine_ = std::move(o.engine_);
    tree_ = o.tree_;
    fragment_ = o.fragment_;
    inSize_ = o.inSize_;
    input_ = std::move(o.input_);
    pieces_ = std::move(o.pieces_);
    grown_ = std::move(o.grown_);
    o.tree_ = nullptr;
  }
  return *this;
}

Document::~Document() { release(); }

void Document::release() {
  if (!tree_) return;
  // Keep the tree as its engine's spare only on the engine's own thread, so
  // that the spare is never touched by two threads.
  if (engine_ && !engine_->spare && inSize_ <= kSpareMaxInput &&
      engine_->owner == std::this_thread::get_id()) {
    engine_->spare = tree_;
  } else {
    myhtml_tree_destroy(tree_);
  }
  tree_ = nullptr;
  engine_.reset();
}

Node Document::root() const {
  if (!fragment_) return document();
  // A fragment's nodes hang under the html element that MyHTML creates as
  // the fragment's root.
  return htmlElement();
}

bool Node::isElement() const {
  TagId t = tag();
  return t != MyHTML_TAG__UNDEF && t != MyHTML_TAG__TEXT && t != MyHTML_TAG__COMMENT &&
         t != MyHTML_TAG__DOCTYPE;
}

std::string_view Node::name() const {
  if (!isElement()) return {};
  size_t len = 0;
  const char* s = myhtml_tag_name_by_id(myhtml_node_tree(n_), tag(), &len);
  return s ? std::string_view(s, len) : std::string_view();
}

std::string_view Node::text() const {
  size_t len = 0;
  const char* s = myhtml_node_text(n_, &len);
  return s ? std::string_view(s, len) : std::string_view();
}

std::optional<std::string_view> Node::attr(std::string_view key) const {
  for (myhtml_tree_attr_t* a = firstAttr(); a; a = nextAttr(a)) {
    size_t len = 0;
    const char* k = myhtml_attribute_key(a, &len);
    if (k && std::string_view(k, len) == key) {
      size_t vlen = 0;
      const char* v = myhtml_attribute_value(a, &vlen);
      return v ? std::string_view(v, vlen) : std::string_view();
    }
  }
  return std::nullopt;
}

Attribute Node::attribute(myhtml_tree_attr_t* a) {
  Attribute r{};
  size_t len = 0;
  const char* k = myhtml_attribute_key(a, &len);
  if (k) r.key = std::string_view(k, len);
  len = 0;
  const char* v = myhtml_attribute_value(a, &len);
  if (v) r.value = std::string_view(v, len);
  r.ns = myhtml_attribute_namespace(a);
  return r;
}

}  // namespace html

// Under AddressSanitizer: MyHTML, when it merges two text tokens into one
// text node, appends one string to another with memcpy over ranges that can
// overlap. glibc's memcpy moves overlapping ranges correctly (on x86-64 it
// is the memmove code), so the text comes out right, but ASan reports it.
// This silences that one report and nothing else.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_HTML_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QV_HTML_ASAN 1
#endif
#ifdef QV_HTML_ASAN
extern "C" const char* __asan_default_suppressions() {
  return "interceptor_via_fun:myhtml_token_merged_two_token_string\n";
}
#endif
