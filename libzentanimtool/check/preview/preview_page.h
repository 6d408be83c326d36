#pragma once
// The preview page without its data: page.html with preview.css and every
// script it names written into it, assembled at build time
// (cmake/EmbedPreviewPage.cmake). The data goes where the page holds the
// comment "<!-- zentanim:data -->".
#include <string_view>

namespace Zent::Check {

std::string_view previewPage();

}  // namespace Zent::Check
