#pragma once
// Rendering of the decorated class names stored in Microsoft type descriptors.
#include <string>
#include <string_view>

namespace tamrisk {

// ".?AVcScene@hpl@@" -> "hpl::cScene". Names that are not classes or structs,
// and template names ("?$..."), come back as given (templates without ".?AV").
std::string RenderTypeName(std::string_view stored);

}  // namespace tamrisk
