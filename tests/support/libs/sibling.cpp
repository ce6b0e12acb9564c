// A library that another test library needs, found only in their common folder.
extern "C" __declspec(dllexport) int SiblingValue()
{
    return 42;
}
