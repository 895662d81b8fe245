/*
 * Drives synchronisation from two timers: a single-shot first check and a repeating check, each
 * tick wrapped so that anything thrown becomes a tickFailed signal. The first check compares the
 * profile's configured time with the clock, catching up on a missed time. The repeating check
 * first tries a waiting publication, then syncs when today's published file is missing, purging
 * older audio first when it dates from another day.
 */
#include "sync/Schedule.h"

#include "account/U_Usuario.h"
#include "base/FailureMessage.h"
#include "sync/Purge.h"
#include "sync/SyncRun.h"

namespace quivel {

Schedule::Schedule(TUsuario &perfil, SyncRun &run, QObject *parent)
    : QObject(parent), m_perfil(perfil), m_run(run)
{
    tmrPrimeiraVez.setSingleShot(true);
    tmrPrimeiraVez.setInterval(std::chrono::seconds(10));
    tmrBuscarAudios.setInterval(std::chrono::seconds(60));
    // A tick is the edge of Qt's event machinery: what it throws (a purge that fails) is announced as
    // the tick's failure, never passed on.
    connect(&tmrPrimeiraVez, &QTimer::timeout, this,
            [this] { reportingFailures([this] { tmrPrimeiraVezTimer(); }); });
    connect(&tmrBuscarAudios, &QTimer::timeout, this,
            [this] { reportingFailures([this] { tmrBuscarAudiosTimer(); }); });
}

void Schedule::setIntervals(std::chrono::milliseconds primeiraVez, std::chrono::milliseconds buscarAudios)
{
    tmrPrimeiraVez.setInterval(primeiraVez);
    tmrBuscarAudios.setInterval(buscarAudios);
}

void Schedule::start()
{
    tmrPrimeiraVez.start();
    tmrBuscarAudios.start();
}

void Schedule::VerificarHorario(bool recuperar)
{
    // left(5) keeps the first five characters, so "07:30:00" and "07:30:42" both give "07:30" and
    // match for that whole minute.
    const QString configurado = m_perfil.Hora().left(5);
    const QString relogio = m_format.timeText(m_now().time()).left(5);
    // Compared as texts: the order of the times only when the hour has two digits on a 24-hour clock.
    if (configurado == relogio ||
        (recuperar && QString::compare(relogio, configurado, Qt::CaseSensitive) > 0))
        sincronizar(RunTrigger::Daily);
}

void Schedule::tmrPrimeiraVezTimer()
{
    tmrPrimeiraVez.stop();
    // With recuperar, a clock already past the configured time also runs, e.g. "09:05" > "07:30",
    // so a program started late still syncs today.
    VerificarHorario(true);
}

void Schedule::tmrBuscarAudiosTimer()
{
    // While a saved file is still waiting to go on air, nothing else is done this tick.
    if (publicarPendente())
        return;
    switch (publishedState(m_perfil.Pasta(), m_now().toLocalTime().date())) {
    case PublishedState::Missing:
        sincronizar(RunTrigger::Check);
        break;
    case PublishedState::OtherDay:
        // The other day's files go before the new list is fetched.
        LimparAudios();
        sincronizar(RunTrigger::Check);
        break;
    case PublishedState::Today:
        break;
    }
}

bool Schedule::publicarPendente()
{
    if (!m_run.hasPendingPublication())
        return false;
    return m_run.publicarPendente(m_now().toLocalTime().date()) != PendingPublication::Result::Gone;
}

void Schedule::LimparAudios()
{
    purgeAudioFiles(m_perfil.Pasta());
}

void Schedule::limpezaInicial()
{
    if (publishedState(m_perfil.Pasta(), m_now().toLocalTime().date()) == PublishedState::OtherDay)
        LimparAudios();
}

void Schedule::sincronizar(RunTrigger trigger)
{
    // A missing folder gets its own signal; nothing is rethrown, so the timers keep running.
    try {
        m_run.Sincronizar(trigger);
    } catch (const FolderMissing &failure) {
        emit folderMissing(failure.message());
    } catch (...) {
        emit tickFailed(failureMessage(std::current_exception()));
    }
}

void Schedule::reportingFailures(const std::function<void()> &tick)
{
    try {
        tick();
    } catch (...) {
        emit tickFailed(failureMessage(std::current_exception()));
    }
}

} // namespace quivel
