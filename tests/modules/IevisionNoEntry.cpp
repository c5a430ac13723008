// A library that has the plugin's file name but not its entry "iev_Library_create": the loader
// must release it again and the start-up gate must fail.

extern "C" __attribute__((visibility("default"))) int iev_Library_version()
{
    return 1;
}
