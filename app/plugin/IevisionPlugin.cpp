// The vision plugin module that the start-up gate requires beside the program. It carries
// no imaging of its own: the program only checks that the module is there and can make its
// library object.

namespace {
struct IevLibrary
{
    int version = 1;
};
IevLibrary g_library;
} // namespace

extern "C" __attribute__((visibility("default"))) void *iev_Library_create()
{
    return &g_library;
}
