/*
 * Reads the dashboard document: CDashboardParser registers the root "dashboard" and six child tags
 * and creates one item per tag, each item reads its own attributes, and CDashboard keeps its
 * children through AddChild. The dashboard holds one pointer per child kind and deletes all six
 * when it is destroyed.
 */
#include "gui/model/Dashboard.h"

#include "gui/model/TakeChild.h"

namespace GUI
{

void CAlarmIndicator::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetBool(u"blink", m_bBlink);
    attributes.GetString(u"color", m_sColor);
    attributes.GetString(u"activecount", m_sActiveCount);
    attributes.GetString(u"unackedcount", m_sUnackedCount);
    attributes.GetString(u"activeunackedcount", m_sActiveUnackedCount);
}

void CSeal::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetBool(u"locked", m_bLocked);
}

void CNavigationCache::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetInt(u"cacheid", m_nCacheId);
}

void CSecurity::ReadAttributes(const XML_CTagAttributes& attributes)
{
    // Unlike the other readers, this one sets its flag to false before the read, so its result
    // does not depend on a value left from earlier.
    m_bInvalidUserKey = false;
    attributes.GetBool(u"invaliduserkey", m_bInvalidUserKey);
}

void CTime::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetString(u"val", m_sVal);
}

void CDevice::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetString(u"name", m_sName);
}

CDashboard::~CDashboard()
{
    // Deleting a slot that never received a child is a no-op, since it is null.
    delete m_pAlarmIndicator;
    delete m_pSeal;
    delete m_pNavigationCache;
    delete m_pSecurity;
    delete m_pTime;
    delete m_pDevice;
}

void CDashboard::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetString(u"signature", m_sSignature);
}

void CDashboard::AddChild(const tstring& /*tagName*/, int /*tagId*/, XML_CGenericItem* child)
{
    // The chain stops at the first TakeChild that answers true; when none does, the child is
    // deleted here, so every child passed in is either held by a slot or freed.
    if (TakeChild(m_pAlarmIndicator, child) || TakeChild(m_pSeal, child) || TakeChild(m_pNavigationCache, child) ||
        TakeChild(m_pSecurity, child) || TakeChild(m_pTime, child) || TakeChild(m_pDevice, child))
        return;
    delete child;
}

CDashboardParser::CDashboardParser(Core_CLogStream* log) : XML_CGenericParser<CDashboard>(log)
{
    // All six children hang directly under the root; each id registered here needs a matching case
    // in CreateItem.
    RegisterRootTag(u"dashboard", TAG_DASHBOARD);
    RegisterChildTag(TAG_DASHBOARD, u"alarmindicator", TAG_ALARMINDICATOR);
    RegisterChildTag(TAG_DASHBOARD, u"seal", TAG_SEAL);
    RegisterChildTag(TAG_DASHBOARD, u"navigation", TAG_NAVIGATION);
    RegisterChildTag(TAG_DASHBOARD, u"security", TAG_SECURITY);
    RegisterChildTag(TAG_DASHBOARD, u"time", TAG_TIME);
    RegisterChildTag(TAG_DASHBOARD, u"device", TAG_DEVICE);
}

XML_CGenericItem* CDashboardParser::CreateItem(int tagId)
{
    // Each call returns a newly allocated item of the tag's class; an id without a case yields
    // null.
    switch (tagId)
    {
    case TAG_DASHBOARD:
        return new CDashboard;
    case TAG_ALARMINDICATOR:
        return new CAlarmIndicator;
    case TAG_SEAL:
        return new CSeal;
    case TAG_NAVIGATION:
        return new CNavigationCache;
    case TAG_SECURITY:
        return new CSecurity;
    case TAG_TIME:
        return new CTime;
    case TAG_DEVICE:
        return new CDevice;
    default:
        return nullptr;
    }
}

} // namespace GUI
