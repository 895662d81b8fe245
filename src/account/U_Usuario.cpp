#include "account/U_Usuario.h"

#include "account/IniFile.h"
#include "account/ProfileLocation.h"
#include "net/TextCodec.h"

#include <QFileInfo>

namespace {

const QString secao = QStringLiteral("Geral");
const QByteArray chaveEmbaralhamento = "!*73q8Wer5t06%&*2914zX3cV7bNmLkJhG8fD-s2ApOiUyT+rE51=9w!?()~Q";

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

bool TUsuario::Login(const QString &pEmail, const QString &pSenha)
{
    if (QFileInfo::exists(sEnderecoIni) && pEmail.isEmpty())
        return signInFromSavedProfile();
    FEmail = pEmail;
    FSenha = pSenha;
    return signIn();
}

bool TUsuario::signInFromSavedProfile()
{
    carregarPerfil();
    return signIn();
}

bool TUsuario::signIn()
{
    bool resultado = false;
    if (const std::optional<quivel::SignInAnswer> resposta = m_service.signIn(FEmail, FSenha)) {
        if (resposta->nome)
            FNome = *resposta->nome;
        if (resposta->sobrenome)
            FSobrenome = *resposta->sobrenome;
        if (resposta->email)
            FEmail = *resposta->email;
        if (resposta->cidade)
            FCidade = *resposta->cidade;
        resultado = resposta->ativo;
    }
    SalvarArquivoIni();
    return resultado;
}

QStringList TUsuario::getAudios()
{
    if (FUltimaData.isEmpty())
        FUltimaData = QStringLiteral("01/01/2000");
    return m_service.listAudios(FEmail, FSenha, FUltimaData);
}
