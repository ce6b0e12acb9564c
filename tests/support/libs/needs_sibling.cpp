// A library that imports from sibling.dll, which lies only in its own folder.
extern "C" __declspec(dllimport) int SiblingValue();

extern "C" __declspec(dllexport) int NeedsSiblingValue()
{
    return SiblingValue() + 1;
}
