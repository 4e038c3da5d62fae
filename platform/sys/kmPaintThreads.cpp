#include "kmPaintThreads.h"

#include <QThreadPool>

namespace kmPaintThreads {

namespace {
// The pool's size before the limit; 0 while no limit holds.
int SavedCount = 0;
} // namespace

void LimitUntilFirstFrame()
{
    if (SavedCount > 0)
        return;
    QThreadPool* Pool = QThreadPool::globalInstance();
    SavedCount = Pool->maxThreadCount();
    Pool->setMaxThreadCount(1);
}

void RestoreAfterFirstFrame()
{
    if (SavedCount == 0)
        return;
    QThreadPool* Pool = QThreadPool::globalInstance();
    if (Pool->maxThreadCount() == 1)
        Pool->setMaxThreadCount(SavedCount);
    SavedCount = 0;
}

} // namespace kmPaintThreads
