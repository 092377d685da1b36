// Internal to qv_html: the depth guard installed on every tree before
// parsing (see kMaxDepth in html_dom.h). It lives in a file of its own
// because it reads MyHTML's internal tree structures, whose headers cannot
// be mixed with the public myhtml/api.h in one translation unit.
#pragma once

#include <cstddef>

struct myhtml_tree;
struct myhtml_token_node;

namespace html::detail {

// MyHTML "before token done" callback: a start tag met while `maxDepth`
// (passed as the context, a std::size_t*) elements are open becomes a
// self-closed wbr element. Returns ctx.
void* limitDepth(myhtml_tree* tree, myhtml_token_node* token, void* ctx);

}  // namespace html::detail
