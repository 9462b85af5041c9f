// What the program carries inside: its icons, desktop entry, style and notices.
#pragma once

#include <string>

// The bytes of the resource at `name` under the program's prefix ("style.css"), or
// nothing if it has none such.
bool ResourceBytes(const std::string& name, std::string& bytes);

// The resource path of `name`, for GTK's own loaders.
std::string ResourcePath(const std::string& name);
