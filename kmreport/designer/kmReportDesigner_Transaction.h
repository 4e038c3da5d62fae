#pragma once
// One user action of the design surface as one undo step.
#include "KMReport.h"

namespace kmDesignerInternal {
// Runs the queued commands of the open transaction and closes it on every path; fires the
// report's OnChange once when a command ran. Returns how many ran.
class TDesignTransaction {
public:
    explicit TDesignTransaction(TKMReport* Report) : FReport(Report)
    {
        FReport->UndoRedoManager()->BeginTransaction();
    }
    ~TDesignTransaction()
    {
        if (FOpen)
            FReport->UndoRedoManager()->EndTransaction();
    }
    TDesignTransaction(const TDesignTransaction&) = delete;
    TDesignTransaction& operator=(const TDesignTransaction&) = delete;

    qint32 Run()
    {
        qint32 Executed = 0;
        try {
            Executed = FReport->UndoRedoManager()->ExecCommandGroup();
        } catch (...) {
            FOpen = false;
            FReport->UndoRedoManager()->EndTransaction();
            throw;
        }
        FOpen = false;
        FReport->UndoRedoManager()->EndTransaction();
        if (Executed > 0 && FReport->OnChange)
            FReport->OnChange(nullptr);
        return Executed;
    }

private:
    TKMReport* FReport;
    bool FOpen = true;
};
} // namespace kmDesignerInternal

using kmDesignerInternal::TDesignTransaction;
