#include "analytics/MixpanelArchive.h"

#include "analytics/MixpanelValues.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <fstream>
#include <sstream>
#include <system_error>

namespace analytics {

namespace {

// Names the format and its version at the head of every file.
constexpr const char* kArchiveMagic = "vorlen-event-archive-1";

// Value types: null "()", bool "b", signed "x", unsigned "t", double "d", string "s", date "(d)",
// other bytes "ay", array "av", dictionary "a{sv}".
GVariant* toVariant(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        return g_variant_new_boolean(value.get<bool>());
    case Json::value_t::number_integer:
        return g_variant_new_int64(value.get<gint64>());
    case Json::value_t::number_unsigned:
        return g_variant_new_uint64(value.get<guint64>());
    case Json::value_t::number_float:
        return g_variant_new_double(value.get<double>());
    case Json::value_t::string: {
        const std::string& text = value.get_ref<const std::string&>();
        // GVariant strings must be UTF-8; bad bytes are kept as U+FFFD, as they would be sent.
        gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
        GVariant* made = g_variant_new_string(valid);
        g_free(valid);
        return made;
    }
    case Json::value_t::binary:
        if (auto seconds = dateSeconds(value))
            return g_variant_new("(d)", *seconds);
        return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, value.get_binary().data(), value.get_binary().size(), 1);
    case Json::value_t::array: {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
        for (const Json& element : value)
            g_variant_builder_add(&builder, "v", toVariant(element));
        return g_variant_builder_end(&builder);
    }
    case Json::value_t::object: {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
        for (auto it = value.begin(); it != value.end(); ++it) {
            gchar* key = g_utf8_make_valid(it.key().c_str(), static_cast<gssize>(it.key().size()));
            g_variant_builder_add(&builder, "{sv}", key, toVariant(it.value()));
            g_free(key);
        }
        return g_variant_builder_end(&builder);
    }
    default:
        return g_variant_new_tuple(nullptr, 0);
    }
}

// Throws std::runtime_error for a type this format never writes.
Json fromVariant(GVariant* variant)
{
    const GVariantType* type = g_variant_get_type(variant);
    if (g_variant_type_equal(type, G_VARIANT_TYPE_UNIT))
        return nullptr;
    if (g_variant_type_equal(type, G_VARIANT_TYPE_BOOLEAN))
        return static_cast<bool>(g_variant_get_boolean(variant));
    if (g_variant_type_equal(type, G_VARIANT_TYPE_INT64))
        return static_cast<std::int64_t>(g_variant_get_int64(variant));
    if (g_variant_type_equal(type, G_VARIANT_TYPE_UINT64))
        return static_cast<std::uint64_t>(g_variant_get_uint64(variant));
    if (g_variant_type_equal(type, G_VARIANT_TYPE_DOUBLE))
        return g_variant_get_double(variant);
    if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING))
        return std::string(g_variant_get_string(variant, nullptr));
    if (g_variant_type_equal(type, G_VARIANT_TYPE("(d)"))) {
        double seconds = 0;
        g_variant_get(variant, "(d)", &seconds);
        return dateValue(seconds);
    }
    if (g_variant_type_equal(type, G_VARIANT_TYPE_BYTESTRING)) {
        gsize size = 0;
        const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(variant, &size, 1));
        return Json::binary(std::vector<std::uint8_t>(data, data + size));
    }
    if (g_variant_type_equal(type, G_VARIANT_TYPE("av"))) {
        Json array = Json::array();
        const gsize count = g_variant_n_children(variant);
        for (gsize i = 0; i < count; ++i) {
            GVariant* boxed = g_variant_get_child_value(variant, i);
            GVariant* inner = g_variant_get_variant(boxed);
            try {
                array.push_back(fromVariant(inner));
            } catch (...) {
                g_variant_unref(inner);
                g_variant_unref(boxed);
                throw;
            }
            g_variant_unref(inner);
            g_variant_unref(boxed);
        }
        return array;
    }
    if (g_variant_type_equal(type, G_VARIANT_TYPE_VARDICT)) {
        Json object = Json::object();
        GVariantIter iter;
        g_variant_iter_init(&iter, variant);
        const gchar* key = nullptr;
        GVariant* inner = nullptr;
        while (g_variant_iter_next(&iter, "{&sv}", &key, &inner)) {
            try {
                object[key] = fromVariant(inner);
            } catch (...) {
                g_variant_unref(inner);
                throw;
            }
            g_variant_unref(inner);
        }
        return object;
    }
    throw std::runtime_error("unexpected value type in the archive");
}

} // namespace

std::string serializeArchive(const Json& value)
{
    GVariant* root = g_variant_ref_sink(g_variant_new("(sv)", kArchiveMagic, toVariant(value)));
    std::string bytes(static_cast<const char*>(g_variant_get_data(root)), g_variant_get_size(root));
    g_variant_unref(root);
    return bytes;
}

std::optional<Json> deserializeArchive(const std::string& bytes)
{
    // Copied: GVariant wants its data aligned, which a string's buffer need not be.
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    GVariant* root = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("(sv)"), data, FALSE));
    g_bytes_unref(data);
    std::optional<Json> value;
    // A file cut short or overwritten in part is not in normal form: the whole file is refused,
    // instead of reading the defaults GVariant gives for bad parts.
    if (g_variant_is_normal_form(root)) {
        const gchar* magic = nullptr;
        GVariant* inner = nullptr;
        g_variant_get(root, "(&sv)", &magic, &inner);
        if (std::string(magic) == kArchiveMagic) {
            try {
                value = fromVariant(inner);
            } catch (const std::exception&) {
                value.reset();
            }
        }
        g_variant_unref(inner);
    }
    g_variant_unref(root);
    return value;
}

bool writeArchive(const std::filesystem::path& file, const Json& value)
{
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    const std::string bytes = serializeArchive(value);
    GError* failure = nullptr;
    const gboolean written = g_file_set_contents_full(file.c_str(), bytes.data(), static_cast<gssize>(bytes.size()),
                                                      G_FILE_SET_CONTENTS_CONSISTENT, 0600, &failure);
    if (failure)
        g_error_free(failure);
    return written;
}

std::optional<Json> readArchive(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    if (!in || !(bytes << in.rdbuf())) {
        // An empty file reads as a failure of `<<`; it is damaged like any other short file.
        if (!in)
            return std::nullopt;
    }
    if (auto value = deserializeArchive(bytes.str()))
        return value;
    std::filesystem::path aside = file;
    aside += ".damaged";
    std::filesystem::rename(file, aside, error);
    return std::nullopt;
}

} // namespace analytics
