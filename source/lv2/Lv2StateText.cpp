#include "lv2/Lv2StateText.h"

namespace tarvo
{
bool Lv2StateText::isDecodable (const char* text, std::size_t size) noexcept
{
    if (text == nullptr)
        return true;

    // The wrapper reads the text up to its first zero byte or the size the host gives.
    std::size_t end = 0;
    while (end < size && text[end] != 0)
        ++end;

    std::size_t dot = 0;
    while (dot < end && text[dot] != '.')
        ++dot;
    if (dot == end)
        return true;

    // At most ten digits (a count up to 2^31 - 1), then at most 6 bits per character after the dot.
    unsigned long long count = 0;
    if (dot > 10)
        return false;
    for (std::size_t i = 0; i < dot; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return false;
        count = count * 10 + (unsigned long long) (text[i] - '0');
    }
    const auto characters = (unsigned long long) (end - dot - 1);
    return count <= 0x7fffffffull && count * 8 <= characters * 6;
}
}   // namespace tarvo
