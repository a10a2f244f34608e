// The nesting of what the marker files' XML parser builds, to hold the nesting measured before
// parsing against (tests and the fuzz target).
#pragma once

#include <tinyxml.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "viewer/core/detail/XmlDepth.h"

namespace xml_test {

// The deepest element of what the parser built from `text` (it keeps what it read before an
// error); walked without recursion.
inline std::size_t ParsedDepth(const viewer::detail::XmlParserText& text) {
    TiXmlDocument document;
    document.Parse(text.Get(), nullptr, TIXML_DEFAULT_ENCODING);
    std::size_t deepest = 0;
    std::vector<std::pair<const TiXmlNode*, std::size_t>> pending{{&document, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
            if (child->ToElement() == nullptr) continue;
            deepest = std::max(deepest, depth + 1);
            pending.emplace_back(child, depth + 1);
        }
    }
    return deepest;
}

}  // namespace xml_test
