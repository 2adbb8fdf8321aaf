#pragma once
// The dashboard document ("/dashboard"): the small status document polled while connected.
// Each element kind is held at most once (a later element of a kind replaces the earlier one)
// and is null when the document had none. The dashboard owns its parts. Values the document
// leaves out have defaults: flags false, the navigation cache id -1.

#include <cstdint>

#include "core/LogStream.h"
#include "core/TString.h"
#include "xml/GenericItem.h"
#include "xml/GenericParser.h"

namespace GUI
{

class CAlarmIndicator : public XML_CGenericItem
{
public:
    // Reads "blink", "color", "activecount", "unackedcount" and "activeunackedcount".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;

    bool m_bBlink = false;
    tstring m_sColor;
    tstring m_sActiveCount; // counts stay texts, as the device wrote them
    tstring m_sUnackedCount;
    tstring m_sActiveUnackedCount;
};

class CSeal : public XML_CGenericItem
{
public:
    // Reads "locked".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;

    bool m_bLocked = false;
};

class CNavigationCache : public XML_CGenericItem
{
public:
    // Reads "cacheid".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;

    int32_t m_nCacheId = -1;
};

class CSecurity : public XML_CGenericItem
{
public:
    // Clears the flag, then reads "invaliduserkey": an absent attribute reads false.
    void ReadAttributes(const XML_CTagAttributes& attributes) override;

    bool m_bInvalidUserKey = false;
};

class CTime : public XML_CGenericItem
{
public:
    // Reads "val".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;

    tstring m_sVal;
};

class CDevice : public XML_CGenericItem
{
public:
    // Reads "name".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;

    tstring m_sName;
};

class CDashboard : public XML_CGenericItem
{
public:
    CDashboard() = default;
    ~CDashboard() override;
    CDashboard(const CDashboard&) = delete;
    CDashboard& operator=(const CDashboard&) = delete;

    // Reads "signature".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;
    // A part replaces the part of its class; any other child is deleted.
    void AddChild(const tstring& tagName, int tagId, XML_CGenericItem* child) override;

    // Null when the document had no such element.
    const CAlarmIndicator* GetAlarmIndicator() const { return m_pAlarmIndicator; }
    const CSeal* GetSeal() const { return m_pSeal; }
    const CNavigationCache* GetNavigationCache() const { return m_pNavigationCache; }
    const CSecurity* GetSecurity() const { return m_pSecurity; }
    const CTime* GetTime() const { return m_pTime; }
    const CDevice* GetDevice() const { return m_pDevice; }
    const tstring& GetSignature() const { return m_sSignature; }

    CAlarmIndicator* m_pAlarmIndicator = nullptr;
    CSeal* m_pSeal = nullptr;
    CNavigationCache* m_pNavigationCache = nullptr;
    CSecurity* m_pSecurity = nullptr;
    CTime* m_pTime = nullptr;
    CDevice* m_pDevice = nullptr;
    tstring m_sSignature;
};

// Root "dashboard" with its six part elements.
class CDashboardParser : public XML_CGenericParser<CDashboard>
{
public:
    enum
    {
        TAG_DASHBOARD = 0,
        TAG_ALARMINDICATOR = 1,
        TAG_SEAL = 2,
        TAG_NAVIGATION = 3,
        TAG_SECURITY = 4,
        TAG_TIME = 5,
        TAG_DEVICE = 6,
    };

    // log may be null.
    explicit CDashboardParser(Core_CLogStream* log);
    // Null for an id not registered above.
    XML_CGenericItem* CreateItem(int tagId) override;
};

} // namespace GUI
