#pragma once
// A message box service for tests that answers as each case needs: every box is recorded with
// its caption, text, icon and style, and `answer` gives the button (the box's default button
// without one). Boxes may come from any thread. Installed for its lifetime, the service before
// it put back after.

#include "platform/messagebox.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <vector>

namespace kqtest {

// Records every box and answers through `answer` (the box's default button without one).
class ScriptedBoxes : public KQMessageBoxService
{
public:
    struct Box
    {
        QString caption;
        QString text;
        unsigned icon = 0;
        unsigned style = 0;
    };

    ScriptedBoxes() { m_previous = KQSetMessageBoxService(this); }
    ~ScriptedBoxes() override { KQSetMessageBoxService(m_previous); }
    ScriptedBoxes(const ScriptedBoxes&) = delete;
    ScriptedBoxes& operator=(const ScriptedBoxes&) = delete;

    int Show(QObject*, const QString& caption, const QString& text, unsigned icon,
             unsigned style) override
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            boxes.push_back({caption, text, icon, style});
        }
        return answer ? answer(boxes.back()) : KQMessageBoxDefaultButton(style);
    }
    QStringList Texts() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        QStringList out;
        for (const Box& b : boxes)
            out << b.text;
        return out;
    }

    std::function<int(const Box&)> answer;
    std::vector<Box> boxes;

private:
    mutable std::mutex m_lock;
    KQMessageBoxService* m_previous = nullptr;
};

} // namespace kqtest
