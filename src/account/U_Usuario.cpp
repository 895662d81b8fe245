#include "account/U_Usuario.h"

#include "account/IniFile.h"
#include "account/ProfileLocation.h"
#include "account/ServerAnswers.h"
#include "net/TextCodec.h"
#include "net/UrlEncoding.h"

#include <QFileInfo>

namespace {

const QString secao = QStringLiteral("Geral");
const QByteArray chaveEmbaralhamento = "!*73q8Wer5t06%&*2914zX3cV7bNmLkJhG8fD-s2ApOiUyT+rE51=9w!?()~Q";
constexpr qint64 maiorResposta = 1024 * 1024;

TUsuario *instancia = nullptr;
QString caminhoIniDaInstancia;

bool needsQuotes(const QString &value)
{
    if (value.isEmpty())
        return false;
    const auto edge = [](QChar c) { return c == u' ' || c == u'\t' || c == u'"' || c == u'\''; };
    return edge(value.front()) || edge(value.back());
}

// The form of a value that reads back as it was: quoted when its ends would otherwise be trimmed or
// unquoted on reading. Line breaks and NUL cannot be carried at all.
bool carriable(const QString &value)
{
    return !value.contains(u'\r') && !value.contains(u'\n') && !value.contains(QChar(0));
}

QString stored(const QString &value)
{
    return needsQuotes(value) ? u'"' + value + u'"' : value;
}

// The query of a request: every value encoded, so that '&', '#', '+' and non-ASCII text reach the
// server as they were typed.
QUrl requestUrl(const QUrl &base, const QString &path, const QList<std::pair<QString, QString>> &params)
{
    QString query;
    for (const auto &[name, value] : params)
        query +=
            (query.isEmpty() ? QString() : QStringLiteral("&")) + name + u'=' + quivel::CodificarURL(value);
    QByteArray root = base.toEncoded();
    while (root.endsWith('/'))
        root.chop(1);
    return QUrl::fromEncoded(root + path.toLatin1() + '?' + query.toLatin1(), QUrl::StrictMode);
}

} // namespace

TUsuario *TUsuario::getInstance()
{
    if (!instancia) {
        const QString caminho = caminhoIniDaInstancia.isEmpty()
                                    ? quivel::profileIniPath(quivel::processProfilePlaces())
                                    : caminhoIniDaInstancia;
        instancia = new TUsuario(caminho);
    }
    return instancia;
}

void TUsuario::setInstanceIniPath(const QString &path)
{
    caminhoIniDaInstancia = path;
}

TUsuario::TUsuario(QString iniPath) : sEnderecoIni(std::move(iniPath)) {}

QByteArray TUsuario::EmbaralharSenha(const QByteArray &data)
{
    QByteArray out = data;
    const qsizetype tamanhoChave = chaveEmbaralhamento.size();
    for (qsizetype i = 1; i <= out.size(); ++i)
        out[i - 1] = char(~chaveEmbaralhamento.at(i % tamanhoChave) ^ out.at(i - 1));
    return out;
}

void TUsuario::carregar()
{
    const quivel::IniFile ini(sEnderecoIni);
    FNome = ini.readString(secao, QStringLiteral("Nome"));
    FSobrenome = ini.readString(secao, QStringLiteral("Sobrenome"));
    FEmail = ini.readString(secao, QStringLiteral("Email"));
    FCidade = ini.readString(secao, QStringLiteral("Cidade"));
    FUltimaData = ini.readString(secao, QStringLiteral("Data"), QStringLiteral("01/01/2000 00:00:00"));
    if (FUltimaData.isEmpty())
        FUltimaData = QStringLiteral("01/01/2000");
    FHora = ini.readString(secao, QStringLiteral("Hora"));
    FPasta = ini.readString(secao, QStringLiteral("Pasta"));
    const QString id = ini.readString(secao, QStringLiteral("ID"));
    FSenha = quivel::text::fromCp1252(EmbaralharSenha(quivel::text::toCp1252(id)));
}

bool TUsuario::carregarPerfil()
{
    if (!QFileInfo::exists(sEnderecoIni))
        return false;
    carregar();
    return true;
}

void TUsuario::SalvarArquivoIni()
{
    const std::pair<const char *, const QString *> campos[] = {
        {"Nome", &FNome},       {"Sobrenome", &FSobrenome}, {"Email", &FEmail}, {"Cidade", &FCidade},
        {"Data", &FUltimaData}, {"Hora", &FHora},           {"Pasta", &FPasta},
    };
    // A value holding a line break is stored on one line; the rest of the file stays intact.
    QList<std::pair<QString, QString>> chaves;
    for (const auto &[chave, valor] : campos)
        chaves.append({QString::fromLatin1(chave), stored(*valor)});

    // A scrambled password the file cannot carry is not stored at all: a wrong one would be sent at
    // every start, an empty one only asks the user to sign in again.
    const QString id = quivel::text::fromCp1252(EmbaralharSenha(quivel::text::toCp1252(FSenha)));
    const bool idLegivel = carriable(id) && quivel::IniFile::valueAsRead(stored(id)) == id;
    chaves.append({QStringLiteral("ID"), idLegivel ? stored(id) : QString()});

    quivel::IniFile(sEnderecoIni).writeStrings(secao, chaves);
}

QString TUsuario::getCodigoDia() const
{
    const QDate hoje = m_hoje();
    return QString::number(hoje.year() + hoje.month() + hoje.day() - 2000);
}

bool TUsuario::Login(const QString &pEmail, const QString &pSenha)
{
    bool resultado = false;
    if (QFileInfo::exists(sEnderecoIni) && pEmail.isEmpty()) {
        carregar();
    } else {
        FEmail = pEmail;
        FSenha = pSenha;
    }

    const QUrl url = requestUrl(m_servidor, QStringLiteral("/Get/AplicativoCliente.aspx"),
                                {{QStringLiteral("e"), FEmail},
                                 {QStringLiteral("s"), FSenha},
                                 {QStringLiteral("d"), getCodigoDia()}});
    const QString corpo = quivel::http::getText(url, m_timeouts, maiorResposta);

    if (!corpo.isEmpty()) {
        const quivel::SignInAnswer resposta = quivel::parseSignInAnswer(corpo);
        if (resposta.nome)
            FNome = *resposta.nome;
        if (resposta.sobrenome)
            FSobrenome = *resposta.sobrenome;
        if (resposta.email)
            FEmail = *resposta.email;
        if (resposta.cidade)
            FCidade = *resposta.cidade;
        resultado = resposta.ativo;
    }
    SalvarArquivoIni();
    return resultado;
}

QStringList TUsuario::getAudios()
{
    if (FUltimaData.isEmpty())
        FUltimaData = QStringLiteral("01/01/2000");
    const QUrl url = requestUrl(m_servidor, QStringLiteral("/Get/AplicativoAudios.aspx"),
                                {{QStringLiteral("e"), FEmail},
                                 {QStringLiteral("s"), FSenha},
                                 {QStringLiteral("d"), getCodigoDia()},
                                 {QStringLiteral("u"), m_format.serviceStamp(FUltimaData)}});
    return quivel::parseAudioList(quivel::http::getText(url, m_timeouts, maiorResposta));
}

QUrl TUsuario::urlAudio(const QString &nome) const
{
    QByteArray root = m_servidor.toEncoded();
    while (root.endsWith('/'))
        root.chop(1);
    return QUrl::fromEncoded(root + "/Audios/" + QUrl::toPercentEncoding(nome), QUrl::StrictMode);
}
