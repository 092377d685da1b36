#include "app/html/html_depth.h"

#include <myhtml/myhtml.h>
#include <myhtml/tree.h>

namespace html::detail {

// A self-closed wbr is an element with no content, no rendering and no
// effect on the tokenizer, in every insertion mode and in foreign content,
// so the content that follows the replaced tag stays at the current depth.
void* limitDepth(myhtml_tree* tree, myhtml_token_node* token, void* ctx) {
  std::size_t maxDepth = *static_cast<const std::size_t*>(ctx);
  if (tree->open_elements && tree->open_elements->length >= maxDepth &&
      (token->type & MyHTML_TOKEN_TYPE_CLOSE) == 0 && token->tag_id > MyHTML_TAG__DOCTYPE &&
      token->tag_id != MyHTML_TAG__END_OF_FILE) {
    token->tag_id = MyHTML_TAG_WBR;
    token->type = static_cast<myhtml_token_type>(token->type | MyHTML_TOKEN_TYPE_CLOSE_SELF);
  }
  return ctx;
}

}  // namespace html::detail
