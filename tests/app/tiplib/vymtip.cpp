// A tip library for the tests: every tip asks to go on and not to be shown again (0x10001);
// it counts the calls.

namespace {
int g_calls = 0;
int g_lastTip = -1;
} // namespace

extern "C" __attribute__((visibility("default"))) int ShowVYMTip(int tip)
{
    ++g_calls;
    g_lastTip = tip;
    return 0x10001;
}

extern "C" __attribute__((visibility("default"))) int VymTipTestCalls()
{
    return g_calls;
}

extern "C" __attribute__((visibility("default"))) int VymTipTestLastTip()
{
    return g_lastTip;
}
