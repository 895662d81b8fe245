#include "account/ServerAnswers.h"

#include "base/BoundedText.h"
#include "base/Failure.h"

#include <QCoreApplication>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace quivel {
namespace {

using json = nlohmann::json;

// One element of the answer's top-level array: its own pairs in document order, duplicates included.
// Pairs of objects nested inside a value do not belong to the element.
struct Element {
    bool isObject = false;
    std::vector<std::pair<std::string, QString>> pairs;
};

// Walks the answer once and keeps the top-level pairs of every element of the outer array.
class AnswerReader : public nlohmann::json_sax<json> {
public:
    std::vector<Element> elements;
    QString problem; // why the answer could not be read; empty when it could

    bool null() override { return scalar(QStringLiteral("null")); }
    bool boolean(bool value) override
    {
        return scalar(value ? QStringLiteral("true") : QStringLiteral("false"));
    }
    bool number_integer(number_integer_t value) override { return scalar(QString::number(value)); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(QString::number(value)); }
    bool number_float(number_float_t, const string_t &written) override
    {
        return scalar(QString::fromStdString(written));
    }
    bool string(string_t &value) override { return scalar(QString::fromStdString(value)); }
    bool binary(binary_t &) override { return scalar(QString()); }

    bool start_object(std::size_t) override { return open(true); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }

    bool key(string_t &name) override
    {
        if (m_open.size() == 2)
            m_pendingName = name;
        return true;
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &error) override
    {
        // The library's messages start with its own tag, "[json.exception.parse_error.101] ".
        std::string text = error.what();
        if (const auto tagEnd = text.find("] "); text.starts_with('[') && tagEnd != std::string::npos)
            text.erase(0, tagEnd + 2);
        problem = QString::fromStdString(text);
        return false;
    }

private:
    bool scalar(const QString &text)
    {
        if (m_open.empty())
            return refuse(QCoreApplication::translate("Profile", "it is not a JSON array"));
        if (m_open.size() == 1)
            elements.push_back({});
        else if (m_open.size() == 2 && m_open.back())
            elements.back().pairs.emplace_back(std::move(m_pendingName), text);
        return true;
    }

    bool open(bool isObject)
    {
        if (m_open.empty() && isObject)
            return refuse(QCoreApplication::translate("Profile", "it is not a JSON array"));
        if (m_open.size() == 1)
            elements.push_back({isObject, {}});
        else if (m_open.size() == 2 && m_open.back())
            elements.back().pairs.emplace_back(std::move(m_pendingName), QString());
        m_open.push_back(isObject);
        return true;
    }

    bool close()
    {
        m_open.pop_back();
        return true;
    }

    bool refuse(const QString &why)
    {
        problem = why;
        return false;
    }

    std::vector<bool> m_open; // the containers being read, outermost first: true for objects
    std::string m_pendingName;
};

[[noreturn]] void unreadable(const QString &why)
{
    // The parser quotes what it last read, which may be the whole answer.
    throw Failure(QCoreApplication::translate("Profile", "The server's answer could not be read: %1.")
                      .arg(boundedLine(why)));
}

std::vector<Element> readElements(const QString &body)
{
    const QByteArray utf8 = body.toUtf8();
    AnswerReader reader;
    const bool complete = json::sax_parse(utf8.begin(), utf8.end(), &reader);
    if (!complete || !reader.problem.isEmpty())
        unreadable(reader.problem.isEmpty() ? QCoreApplication::translate("Profile", "it is not JSON")
                                            : reader.problem);
    return std::move(reader.elements);
}

} // namespace

SignInAnswer parseSignInAnswer(const QString &body)
{
    const std::vector<Element> elements = readElements(body);
    if (elements.empty())
        unreadable(QCoreApplication::translate("Profile", "it is an empty array"));
    if (!elements.front().isObject)
        unreadable(QCoreApplication::translate("Profile", "its first element is not an object"));

    SignInAnswer answer;
    for (const auto &[name, value] : elements.front().pairs) {
        if (name == "nome")
            answer.nome = value;
        else if (name == "sobrenome")
            answer.sobrenome = value;
        else if (name == "email")
            answer.email = value;
        else if (name == "cidade")
            answer.cidade = value;
        else if (name == "ativo")
            answer.ativo = value == QStringLiteral("S");
    }
    return answer;
}

QStringList parseAudioList(const QString &body)
{
    if (body.isEmpty() || body == QStringLiteral("[") || body == QStringLiteral("[]"))
        return {};
    QStringList names;
    // Elements that are not objects name no file; they are passed over like objects without "arquivo".
    for (const Element &element : readElements(body))
        for (const auto &[name, value] : element.pairs)
            if (name == "arquivo")
                names.append(value);
    return names;
}

} // namespace quivel
