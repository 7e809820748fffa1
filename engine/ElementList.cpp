/*
 * Empties, filters and redistributes lists of owned elements in place. Erasing destroys an
 * element, while moving relinks its list node, and the two longer-running operations check for an
 * abort between entries.
 */
#include "engine/ElementList.h"

#include "engine/Tolerances.h"
#include "pipeline/RunFlags.h"

int clearElementList(ElementList& list)
{
    list.clear();
    return ResultOk;
}

void removeShortElements(ElementList& list)
{
    for (auto it = list.begin(); it != list.end();) {
        const CVlcElement& e = **it;
        if (e.m_Type != ElementType::Point && e.m_Length <= m_ElementalFuzz)
            it = list.erase(it);
        else
            ++it;
    }
}

int removeInvalidElements(ElementList& list)
{
    if (list.empty()) return ResultFailed;
    for (auto it = list.begin(); it != list.end();) {
        if ((*it)->m_Invalid)
            it = list.erase(it);
        else
            ++it;
        throwIfAborted();
    }
    return ResultOk;
}

int moveElementsOfType(ElementList& source, ElementType type, ElementList& target)
{
    if (source.empty()) return ResultFailed;
    for (auto it = source.begin(); it != source.end();) {
        // Taken before the splice, because afterwards the iterator walks target instead of source.
        auto next = std::next(it);
        if ((*it)->m_Type == type) target.splice(target.end(), source, it);
        it = next;
        if (m_AbortFlag.load() != 0) {
            // This also destroys elements that target held before the call; those not yet moved
            // remain in source.
            clearElementList(target);
            throw static_cast<int>(AbortCode);
        }
    }
    return ResultOk;
}
