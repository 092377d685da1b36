// HTML serialization of a MyHTML tree.
//
// serializeChildren appends the children of `node` to `out` as the HTML
// standard's fragment serialization writes them: start tags with their
// attributes in order (values in double quotes, '&', '"' and no-break space
// escaped), text with '&', '<', '>' and no-break space escaped except inside
// script, style and the other raw-text elements, no end tag for void
// elements, comments and doctypes as written. The walk is iterative, so
// nesting depth is bounded only by memory.
//
// AttrHook, when given, is offered the attributes of each element in order
// until it returns true once; it then has put the value to write in
// `replacement`.
//
// Thread-safe as far as the tree is not shared between threads.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <myhtml/api.h>

namespace html {

using AttrHook = std::function<bool(std::string_view name, std::string_view value, std::string& replacement)>;

void serializeChildren(myhtml_tree_t* tree, myhtml_tree_node_t* node, std::string& out,
                       const AttrHook& hook = nullptr);

}  // namespace html
