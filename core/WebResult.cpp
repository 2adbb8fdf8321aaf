/*
 * Maps each WEB_RESULT code to its enumerator name as static text, in a narrow and a UTF-16 form,
 * by a linear scan of one shared table. Both lookups walk the same rows, so a new code needs only
 * one new row to get both names.
 */
#include "core/WebResult.h"

namespace
{

struct Name
{
    int32_t code;
    const char* narrow;
    const char16_t* wide;
};

constexpr Name kNames[] = {
    {WEB_RESULT_OK, "WEB_RESULT_OK", u"WEB_RESULT_OK"},
    {WEB_RESULT_FAILED, "WEB_RESULT_FAILED", u"WEB_RESULT_FAILED"},
    {WEB_RESULT_INVALID_ARG, "WEB_RESULT_INVALID_ARG", u"WEB_RESULT_INVALID_ARG"},
    {WEB_RESULT_ALREADY_OPEN, "WEB_RESULT_ALREADY_OPEN", u"WEB_RESULT_ALREADY_OPEN"},
    {WEB_RESULT_NOT_OPEN, "WEB_RESULT_NOT_OPEN", u"WEB_RESULT_NOT_OPEN"},
    {WEB_RESULT_BUFFER_FULL, "WEB_RESULT_BUFFER_FULL", u"WEB_RESULT_BUFFER_FULL"},
    {WEB_RESULT_TIMEOUT, "WEB_RESULT_TIMEOUT", u"WEB_RESULT_TIMEOUT"},
    {WEB_RESULT_CANCELLED, "WEB_RESULT_CANCELLED", u"WEB_RESULT_CANCELLED"},
    {WEB_RESULT_BUSY, "WEB_RESULT_BUSY", u"WEB_RESULT_BUSY"},
    {WEB_RESULT_NOT_PENDING, "WEB_RESULT_NOT_PENDING", u"WEB_RESULT_NOT_PENDING"},
    {WEB_RESULT_TOO_LARGE, "WEB_RESULT_TOO_LARGE", u"WEB_RESULT_TOO_LARGE"},
    {WEB_RESULT_NO_ANSWER, "WEB_RESULT_NO_ANSWER", u"WEB_RESULT_NO_ANSWER"},
    {WEB_RESULT_NOT_SENT, "WEB_RESULT_NOT_SENT", u"WEB_RESULT_NOT_SENT"},
    {WEB_RESULT_NOT_CONNECTED, "WEB_RESULT_NOT_CONNECTED", u"WEB_RESULT_NOT_CONNECTED"},
};

} // namespace

const char* Web_GetResultNameA(int32_t nResult)
{
    // The first row with a matching code wins, so the order of the rows does not change any
    // result.
    for (const Name& n : kNames)
    {
        if (n.code == nResult)
            return n.narrow;
    }
    // Any value without a row lands here: for example 5, which falls in the gap between
    // WEB_RESULT_NOT_OPEN (4) and WEB_RESULT_BUFFER_FULL (11).
    return "???";
}

const char16_t* Web_GetResultNameW(int32_t nResult)
{
    for (const Name& n : kNames)
    {
        if (n.code == nResult)
            return n.wide;
    }
    return u"???";
}
