// A FileAttributes.dll without GetFileLen: its one export has a near but different name.
extern "C" __declspec(dllexport) int __stdcall GetFileLength(const char*)
{
    return 0;
}
