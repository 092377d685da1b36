/*
 * Writes a MyHTML subtree back out as HTML text. serializeChildren walks depth first with its own
 * stack of open elements. On the way down it writes start tags through startTag, text escaped or
 * raw, comments and doctypes. On the way up it writes each element's end tag once its last child
 * is done.
 */
#include "app/html/html_serialize.h"

#include <vector>

namespace html {
namespace {

// Only consulted for HTML-namespace nodes, so a foreign element with one of these ids still gets
// an end tag.
bool isVoid(myhtml_tag_id_t id) {
  switch (id) {
    case MyHTML_TAG_AREA: case MyHTML_TAG_BASE: case MyHTML_TAG_BASEFONT: case MyHTML_TAG_BGSOUND:
    case MyHTML_TAG_BR: case MyHTML_TAG_COL: case MyHTML_TAG_EMBED: case MyHTML_TAG_FRAME:
    case MyHTML_TAG_HR: case MyHTML_TAG_IMG: case MyHTML_TAG_INPUT: case MyHTML_TAG_KEYGEN:
    case MyHTML_TAG_LINK: case MyHTML_TAG_META: case MyHTML_TAG_PARAM: case MyHTML_TAG_SOURCE:
    case MyHTML_TAG_TRACK: case MyHTML_TAG_WBR:
      return true;
    default:
      return false;
  }
}

// Parents whose text children are written as is, with no escaping.
bool isRawText(myhtml_tag_id_t id) {
  switch (id) {
    case MyHTML_TAG_STYLE: case MyHTML_TAG_SCRIPT: case MyHTML_TAG_XMP: case MyHTML_TAG_IFRAME:
    case MyHTML_TAG_NOEMBED: case MyHTML_TAG_NOFRAMES: case MyHTML_TAG_PLAINTEXT:
      return true;
    default:
      return false;
  }
}

void escape(std::string& out, std::string_view s, bool attribute) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '&') out += "&amp;";
    else if (c == '\xC2' && i + 1 < s.size() && s[i + 1] == '\xA0') out += "&nbsp;", ++i;
    else if (attribute && c == '"') out += "&quot;";
    else if (!attribute && c == '<') out += "&lt;";
    else if (!attribute && c == '>') out += "&gt;";
    else out += c;
  }
}

std::string_view tagName(myhtml_tree_t* tree, myhtml_tree_node_t* node) {
  size_t len = 0;
  const char* name = myhtml_tag_name_by_id(tree, myhtml_node_tag_id(node), &len);
  return name ? std::string_view(name, len) : std::string_view();
}

std::string_view nodeText(myhtml_tree_node_t* node) {
  size_t len = 0;
  const char* t = myhtml_node_text(node, &len);
  return t ? std::string_view(t, len) : std::string_view();
}

void startTag(myhtml_tree_t* tree, myhtml_tree_node_t* node, std::string& out, const AttrHook& hook) {
  out += '<';
  out += tagName(tree, node);
  bool hooked = false;
  std::string replacement;
  for (myhtml_tree_attr_t* a = myhtml_node_attribute_first(node); a; a = myhtml_attribute_next(a)) {
    size_t klen = 0, vlen = 0;
    const char* k = myhtml_attribute_key(a, &klen);
    const char* v = myhtml_attribute_value(a, &vlen);
    std::string_view key = k ? std::string_view(k, klen) : std::string_view();
    std::string_view value = v ? std::string_view(v, vlen) : std::string_view();
    out += ' ';
    // A namespaced key without a colon gets its prefix written back; a plain xmlns key gets none.
    switch (myhtml_attribute_namespace(a)) {
      case MyHTML_NAMESPACE_XLINK: if (key.find(':') == key.npos) out += "xlink:"; break;
      case MyHTML_NAMESPACE_XML: if (key.find(':') == key.npos) out += "xml:"; break;
      case MyHTML_NAMESPACE_XMLNS: if (key != "xmlns" && key.find(':') == key.npos) out += "xmlns:"; break;
      default: break;
    }
    out += key;
    out += "=\"";
    // Only the first attribute the hook accepts is replaced; later ones are written unchanged even
    // if the hook would accept them.
    if (hook && !hooked && hook(key, value, replacement)) {
      hooked = true;
      escape(out, replacement, true);
    } else {
      escape(out, value, true);
    }
    out += '"';
  }
  out += '>';
}

}  // namespace

void serializeChildren(myhtml_tree_t* tree, myhtml_tree_node_t* root, std::string& out, const AttrHook& hook) {
  // Depth-first walk with an explicit stack of open elements.
  std::vector<myhtml_tree_node_t*> open;
  myhtml_tree_node_t* node = myhtml_node_child(root);
  while (node) {
    myhtml_tag_id_t id = myhtml_node_tag_id(node);
    bool descend = false;
    if (id == MyHTML_TAG__TEXT) {
      myhtml_tree_node_t* parent = myhtml_node_parent(node);
      myhtml_tag_id_t pid = parent ? myhtml_node_tag_id(parent) : myhtml_tag_id_t(MyHTML_TAG__UNDEF);
      // Text directly under root, or under a same-named foreign element such as SVG script, is
      // escaped.
      bool raw = parent && parent != root && myhtml_node_namespace(parent) == MyHTML_NAMESPACE_HTML &&
                 isRawText(pid);
      if (raw) out += nodeText(node);
      else escape(out, nodeText(node), false);
    } else if (id == MyHTML_TAG__COMMENT) {
      out += "<!--";
      out += nodeText(node);
      out += "-->";
    } else if (id == MyHTML_TAG__DOCTYPE) {
      out += "<!DOCTYPE html>";
    } else if (id != MyHTML_TAG__UNDEF) {
      startTag(tree, node, out, hook);
      bool html = myhtml_node_namespace(node) == MyHTML_NAMESPACE_HTML;
      if (!(html && isVoid(id))) {
        myhtml_tree_node_t* first = myhtml_node_child(node);
        // Parsing drops one leading newline of pre, textarea and listing, so an extra one keeps
        // the text's own newline on reparse.
        if (html && (id == MyHTML_TAG_PRE || id == MyHTML_TAG_TEXTAREA || id == MyHTML_TAG_LISTING) && first &&
            myhtml_node_tag_id(first) == MyHTML_TAG__TEXT && nodeText(first).starts_with('\n'))
          out += '\n';
        if (first) {
          open.push_back(node);
          node = first;
          descend = true;
        } else {
          out += "</";
          out += tagName(tree, node);
          out += '>';
        }
      }
    }
    if (descend) continue;
    // Next sibling, closing finished elements on the way up.
    while (node && !myhtml_node_next(node)) {
      if (open.empty()) {
        node = nullptr;
        break;
      }
      node = open.back();
      open.pop_back();
      out += "</";
      out += tagName(tree, node);
      out += '>';
    }
    if (node) node = myhtml_node_next(node);
  }
}

}  // namespace html
