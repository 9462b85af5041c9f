#include "Resources.h"

#include <gio/gio.h>

// Written by glib-compile-resources, which also registers the bundle as the program starts,
// once the linker has taken its object in: this reference makes sure it does.
extern "C" GResource* marrowgate_importer_get_resource(void);

std::string ResourcePath(const std::string& name) {
    static GResource* const bundle = marrowgate_importer_get_resource();
    (void)bundle;
    return "/net/marrowgate/Importer/" + name;
}

bool ResourceBytes(const std::string& name, std::string& bytes) {
    GBytes* data = g_resources_lookup_data(ResourcePath(name).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (data == nullptr) return false;
    gsize size = 0;
    const auto* start = static_cast<const char*>(g_bytes_get_data(data, &size));
    bytes.assign(start, size);
    g_bytes_unref(data);
    return true;
}
