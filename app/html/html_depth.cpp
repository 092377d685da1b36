#include "app/html/html_depth.h"

#include <myhtml/myhtml.h>
#include <myhtml/tree.h>

#include <algorithm>
#include <string>

namespace html::detail {

namespace {

// A self-closed wbr is an element with no content, no rendering and no
// effect on the tokenizer, in every insertion mode and in foreign content,
// so the content that follows the replaced tag stays at the current depth.
void limitDepth(myhtml_tree* tree, myhtml_token_node* token, std::size_t maxDepth) {
  if (tree->open_elements && tree->open_elements->length >= maxDepth &&
      (token->type & MyHTML_TOKEN_TYPE_CLOSE) == 0 && token->tag_id > MyHTML_TAG__DOCTYPE &&
      token->tag_id != MyHTML_TAG__END_OF_FILE) {
    token->tag_id = MyHTML_TAG_WBR;
    token->type = static_cast<myhtml_token_type>(token->type | MyHTML_TOKEN_TYPE_CLOSE_SELF);
  }
}

// Whether a text token would be appended to the text node that ends the
// current node, with nothing else done first: the body's rules apply, no
// foster parenting, no formatting element to reopen, and the document can
// no longer become a frameset (a text could change that).
bool continuesText(myhtml_tree* tree) {
  switch (tree->insert_mode) {
    case MyHTML_INSERTION_MODE_IN_BODY:
    case MyHTML_INSERTION_MODE_IN_CELL:
    case MyHTML_INSERTION_MODE_IN_CAPTION:
      break;
    default:
      return false;
  }
  if (tree->foster_parenting || (tree->flags & MyHTML_TREE_FLAGS_FRAMESET_OK)) return false;
  if (!tree->open_elements || tree->open_elements->length == 0) return false;
  myhtml_tree_node_t* cur = tree->open_elements->list[tree->open_elements->length - 1];
  if (!cur->last_child || cur->last_child->tag_id != MyHTML_TAG__TEXT) return false;
  myhtml_tree_node_t* fmt = myhtml_tree_active_formatting_current_node(tree);
  if (fmt && !myhtml_tree_active_formatting_is_marker(tree, fmt) &&
      !myhtml_tree_open_elements_find_reverse(tree, fmt, nullptr))
    return false;
  return true;
}

}  // namespace

void* beforeToken(myhtml_tree* tree, myhtml_token_node* token, void* ctx) {
  auto* hook = static_cast<TokenHook*>(ctx);
  limitDepth(tree, token, hook->maxDepth);
  if (token->tag_id == MyHTML_TAG__TEXT && continuesText(tree)) {
    token->tag_id = MyHTML_TAG__COMMENT;
    hook->split.push_back(token);
  }
  return ctx;
}

bool joinTextRuns(myhtml_tree* tree, TokenHook& hook) {
  if (hook.split.empty()) return true;
  std::sort(hook.split.begin(), hook.split.end());
  auto wasSplit = [&](const myhtml_tree_node_t* n) {
    return n->tag_id == MyHTML_TAG__COMMENT && n->token &&
           std::binary_search(hook.split.begin(), hook.split.end(), n->token);
  };
  auto isText = [&](const myhtml_tree_node_t* n) {
    return n->tag_id == MyHTML_TAG__TEXT || wasSplit(n);
  };
  std::string joined;
  // Depth first, without recursion, below `root`.
  auto walk = [&](myhtml_tree_node_t* root) {
    myhtml_tree_node_t* n = root ? root->child : nullptr;
    while (n) {
      if (isText(n)) {
        n->tag_id = MyHTML_TAG__TEXT;
        if (n->next && isText(n->next)) {
          joined.clear();
          if (n->token) joined.append(n->token->str.data, n->token->str.length);
          while (n->next && isText(n->next)) {
            myhtml_tree_node_t* m = n->next;
            if (m->token) joined.append(m->token->str.data, m->token->str.length);
            myhtml_tree_node_remove(m);
          }
          if (!myhtml_node_text_set(n, joined.data(), joined.size(), MyENCODING_UTF_8)) return false;
        }
      } else if (n->child) {
        n = n->child;
        continue;
      }
      while (n && n != root && !n->next) n = n->parent;
      n = n == root || !n ? nullptr : n->next;
    }
    return true;
  };
  if (!walk(tree->document)) return false;
  // A fragment's root element hangs outside the document.
  if (tree->node_html && !tree->node_html->parent && !walk(tree->node_html)) return false;
  hook.split.clear();
  return true;
}

}  // namespace html::detail
