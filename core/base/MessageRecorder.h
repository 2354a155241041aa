#pragma once
// Test stand-in for the message boxes: keeps every box shown (kind, caption, text)
// and answers questions from a script (Yes when the script is empty unless told
// otherwise). Installs itself for its lifetime and restores the previous handler.

#include "core/base/MessageBox.h"

#include <QList>
#include <QString>

class MessageRecorder final
{
public:
    struct Box {
        int kind;
        QString caption;
        QString text;
    };

    MessageRecorder()
    {
        m_previous = SetMessageBoxHandler([this](const QString& text, const QString& caption, int kind) {
            m_boxes.append({kind, caption, text});
            if (kind != mkQuestion)
                return int(mrOk);
            if (!m_answers.isEmpty())
                return m_answers.takeFirst();
            return m_defaultAnswer;
        });
    }
    ~MessageRecorder() { SetMessageBoxHandler(std::move(m_previous)); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    void answer(int result) { m_answers.append(result); }
    void setDefaultAnswer(int result) { m_defaultAnswer = result; }

    const QList<Box>& boxes() const { return m_boxes; }
    int count() const { return int(m_boxes.size()); }
    bool isEmpty() const { return m_boxes.isEmpty(); }
    const Box& last() const { return m_boxes.last(); }
    QStringList texts() const
    {
        QStringList out;
        for (const Box& b : m_boxes)
            out << b.text;
        return out;
    }
    void clear() { m_boxes.clear(); }

private:
    MessageBoxHandler m_previous;
    QList<Box> m_boxes;
    QList<int> m_answers;
    int m_defaultAnswer = mrYes;
};
