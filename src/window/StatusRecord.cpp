#include "window/StatusRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <utility>

#include "core/UniqueFd.h"

namespace quindra {

namespace {

constexpr int kError = 3;
constexpr int kWarning = 4;
constexpr int kInfo = 6;

// The messages by how they begin (or, for composed ones, what they hold);
// the first row that matches decides. More particular rows come first.
struct Row {
    enum class Match { Prefix, Contains } match;
    const char* text;
    LogEvent event;
};

const Row kRows[] = {
    // Mail.
    {Row::Match::Prefix, "Enviando e-mail", {"mail", kInfo}},
    {Row::Match::Prefix, "E-mail enviado com sucesso.", {"mail", kInfo}},
    {Row::Match::Prefix, "Erro ao enviar e-mail.", {"mail", kError}},
    {Row::Match::Prefix, "E-mail não enviado", {"mail", kWarning}},
    {Row::Match::Prefix, "Motivo: ", {"mail", kError}},
    {Row::Match::Prefix, "A senha SMTP", {"config", kInfo}},
    // The hardware.
    {Row::Match::Prefix, "Localizando Hardware da Vizudu", {"start", kInfo}},
    {Row::Match::Prefix, "O hardware da espera foi localizado.", {"plug", kInfo}},
    {Row::Match::Prefix, "O Hardware foi conectado.", {"plug", kInfo}},
    {Row::Match::Prefix, "Aguarde incializando o stream.", {"plug", kInfo}},
    {Row::Match::Prefix, "Aguarde inicializando stream.", {"plug", kInfo}},
    {Row::Match::Prefix, "O Hardware da espera foi desconectado.", {"unplug", kWarning}},
    {Row::Match::Prefix, "O Hardware da espera não foi localizado.", {"unplug", kWarning}},
    {Row::Match::Prefix, "Verifique se o cabo usb esta conectado.", {"unplug", kWarning}},
    {Row::Match::Prefix, "Erro ao desligar analize USB", {"unplug", kError}},
    // The sound on the line.
    {Row::Match::Prefix, "Stream inicializado com sucesso.", {"sound", kInfo}},
    {Row::Match::Prefix, "Erro no stream do canal 1", {"sound", kError}},
    {Row::Match::Prefix, "Erro ao iniciar stream do canal 1", {"sound", kError}},
    {Row::Match::Prefix, "Erro ao iniciar monitoração do Canal 1", {"sound", kError}},
    {Row::Match::Prefix, "A mensagem de espera voltou ao ar.", {"sound", kInfo}},
    {Row::Match::Prefix, "A mensagem de espera seguia fora do ar", {"sound", kWarning}},
    {Row::Match::Prefix, "Falhas no som da mensagem de espera", {"sound", kWarning}},
    {Row::Match::Prefix, "Sistema finalizado", {"stop", kInfo}},
    {Row::Match::Prefix, "O programa anterior deste usuário", {"start", kError}},
    // The swap.
    {Row::Match::Prefix, "Efetuando troca de arquivo de áudio.", {"swap", kInfo}},
    {Row::Match::Prefix, "Troca de arquivo de áudio efetuada com sucesso.", {"swap", kInfo}},
    {Row::Match::Prefix, "Erro ao deletar arquivo antigo.", {"swap", kError}},
    {Row::Match::Prefix, "Erro ao deletar da pasta de reposição.", {"swap", kError}},
    {Row::Match::Prefix, "Erro ao reproduzir pela troca", {"swap", kError}},
    // The store and the hot-key.
    {Row::Match::Prefix, "O arquivo de configurações", {"config", kWarning}},
    {Row::Match::Prefix, "A tecla de atalho", {"config", kWarning}},
    {Row::Match::Prefix, "As métricas", {"config", kWarning}},
    // The record itself.
    {Row::Match::Prefix, "O journal do sistema não está aceitando", {"other", kWarning}},
    // Whatever else says the line went silent.
    {Row::Match::Contains, "fora do ar", {"sound", kWarning}},
    {Row::Match::Contains, "saiu do ar", {"sound", kWarning}},
    {Row::Match::Prefix, "O servidor de som", {"sound", kWarning}},
    // The drop and message folders and the files in them.
    {Row::Match::Prefix, "A pasta de reposição", {"drop", kWarning}},
    {Row::Match::Prefix, "A pasta de mensagens", {"drop", kWarning}},
    {Row::Match::Prefix, "Nenhuma mensagem no ar", {"drop", kWarning}},
    {Row::Match::Prefix, "O arquivo ", {"drop", kInfo}},
    {Row::Match::Prefix, "O nome de um arquivo", {"drop", kInfo}},
    {Row::Match::Contains, "arquivos que não são mensagens", {"drop", kInfo}},
    {Row::Match::Prefix, "Erro", {"error", kError}},
};

// Makes each missing folder of path, the last ones of the program's own
// readable by its user only. Returns the failing errno, or 0.
int makeFolders(const QString& path) {
    const QStringList parts = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString at;
    for (const QString& part : parts) {
        at += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(at);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    return 0;
}

}  // namespace

LogEvent ClassifyLogMessage(const QString& message) {
    for (const Row& row : kRows) {
        const QString text = QString::fromUtf8(row.text);
        if (row.match == Row::Match::Prefix ? message.startsWith(text) : message.contains(text))
            return row.event;
    }
    return {"other", kInfo};
}

// The log file and the thread that writes it. Shared by the record and
// the thread, so that a thread still held by the disk when the record ends
// can be left behind without reaching anything that is gone.
class StatusRecord::FileWriter {
public:
    FileWriter(const StatusRecord::Options& o, std::function<void(const QString&)> problem)
        : logFile_(o.logFile), rotateAtBytes_(o.rotateAtBytes), problem_(std::move(problem)) {}

    // Queues one line; false when the queue is full and that is news.
    bool queue(QByteArray data) {
        std::lock_guard lock(mutex_);
        if (queue_.size() < kMaxQueued) {
            queue_.push_back(std::move(data));
            wake_.notify_one();
            return false;
        }
        return !std::exchange(overflowSaid_, true);
    }

    void flush() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return queue_.empty() && !writing_; });
    }

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) {
                ended_ = true;
                idle_.notify_all();
                return;
            }
            QByteArray data = std::move(queue_.front());
            queue_.pop_front();
            writing_ = true;
            lock.unlock();
            write(data);
            lock.lock();
            writing_ = false;
            if (queue_.size() < kMaxQueued / 2)
                overflowSaid_ = false;
            if (queue_.empty())
                idle_.notify_all();
        }
    }

    // Ends the writer once the queue is written, waiting until `deadline`
    // at most. True when it ended; otherwise what was still queued is
    // dropped, a line saying so takes its place for the writer to write if
    // the disk frees it, and the writer says nothing more.
    bool finish(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        wake_.notify_all();
        if (idle_.wait_until(lock, deadline, [this] { return ended_; }))
            return true;
        const std::size_t dropped = queue_.size();
        queue_.clear();
        if (dropped > 0) {
            queue_.push_back(
                (QStringLiteral("%1 do registro não %2 gravadas: o disco não as aceitou a tempo "
                                "no fim do programa.")
                     .arg(dropped == 1 ? QStringLiteral("1 linha")
                                       : QStringLiteral("%1 linhas").arg(dropped),
                          dropped == 1 ? QStringLiteral("foi") : QStringLiteral("foram")))
                    .toUtf8() +
                '\n');
        }
        lock.unlock();
        std::lock_guard quiet(problemMutex_);
        problem_ = nullptr;
        return false;
    }

private:
    void write(const QByteArray& data) {
        if (fd_.ok() && size_ > 0 && size_ + data.size() > rotateAtBytes_)
            rotate();
        if (!fd_.ok() && !openFile())
            return;
        const ssize_t n = ::write(fd_.get(), data.constData(), static_cast<size_t>(data.size()));
        if (n != data.size()) {
            say(n < 0 ? errno : ENOSPC);
            return;
        }
        size_ += n;
        fileProblemSaid_ = false;
    }

    bool openFile() {
        const QFileInfo file(logFile_);
        int err = makeFolders(file.absolutePath());
        if (err == 0) {
            const QByteArray native = QFile::encodeName(logFile_);
            // A link planted at the name would have the lines written, or a
            // file created, wherever it points.
            fd_ = UniqueFd(::open(native.constData(),
                                  O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
            err = fd_.ok() ? 0 : errno;
        }
        if (err != 0) {
            say(err);
            return false;
        }
        struct stat st {};
        size_ = ::fstat(fd_.get(), &st) == 0 ? st.st_size : 0;
        return true;
    }

    void rotate() {
        fd_.reset();
        const auto name = [this](int n) {
            return QFile::encodeName(n == 0 ? logFile_
                                            : logFile_ + QLatin1Char('.') + QString::number(n));
        };
        // espera.log.3 goes; each older one moves up; the current one is .1.
        for (int n = kKeptFiles - 1; n >= 0; --n)
            ::rename(name(n).constData(), name(n + 1).constData());
    }

    // Says once that the file cannot be written, and why.
    void say(int err) {
        if (fileProblemSaid_)
            return;
        fileProblemSaid_ = true;
        fd_.reset();
        std::lock_guard lock(problemMutex_);
        const QString why = err == ELOOP
                                ? QStringLiteral("o nome é um link, e o registro não segue links")
                                : QString::fromUtf8(strerrordesc_np(err));
        if (problem_)
            problem_(
                QStringLiteral(
                    "O registro em %1 não pôde ser gravado (%2); as linhas seguem só na janela.")
                    .arg(logFile_, why));
    }

    const QString logFile_;
    const qint64 rotateAtBytes_;
    std::mutex problemMutex_;
    std::function<void(const QString&)> problem_;  // guarded by problemMutex_

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<QByteArray> queue_;  // guarded by mutex_, as are the flags
    bool writing_ = false;
    bool stopping_ = false;
    bool ended_ = false;
    bool overflowSaid_ = false;

    // The writer's own.
    UniqueFd fd_;
    qint64 size_ = 0;
    bool fileProblemSaid_ = false;
};

StatusRecord::StatusRecord(Options options, std::function<void(const QString&)> problem)
    : problem_(std::move(problem)),
      identifier_(options.identifier.toUtf8()),
      lastFlush_(options.lastFlush) {
    if (options.journal)
        journal_.emplace(options.journalSocket);
    if (!options.logFile.isEmpty()) {
        file_ = std::make_shared<FileWriter>(options, problem_);
        thread_ = std::thread([file = file_] { file->run(); });
    }
}

StatusRecord::~StatusRecord() {
    if (!file_)
        return;
    if (file_->finish(std::chrono::steady_clock::now() + lastFlush_))
        thread_.join();
    else
        thread_.detach();
}

void StatusRecord::keep(const QString& message, const QString& line) noexcept {
    try {
        const LogEvent event = ClassifyLogMessage(message);
        if (journal_)
            toJournal(message, event);
        // A line of its own making (the overflow) has no time stamp yet.
        if (file_ && file_->queue((line.isEmpty() ? message : line).toUtf8() + '\n'))
            say(
                QStringLiteral("O registro não acompanha as linhas e perdeu algumas; elas "
                               "seguem só na janela."));
    } catch (...) {
        // The window has the line; only its copies are lost.
    }
}

void StatusRecord::flush() {
    if (file_)
        file_->flush();
}

void StatusRecord::toJournal(const QString& message, LogEvent event) {
    const bool taken = journal_->send({{"MESSAGE", message.toUtf8()},
                                       {"PRIORITY", QByteArray::number(event.priority)},
                                       {"SYSLOG_IDENTIFIER", identifier_},
                                       {"QUINDRA_EVENT", event.kind}});
    QString news;
    {
        std::lock_guard lock(journalMutex_);
        if (!taken && journalLost_++ == 0) {
            news = QStringLiteral(
                "O journal do sistema não está aceitando as linhas do registro; elas seguem na "
                "janela e no arquivo.");
        } else if (taken && journalLost_ > 0) {
            news =
                QStringLiteral("O journal do sistema voltou a aceitar as linhas do registro; %1.")
                    .arg(journalLost_ == 1
                             ? QStringLiteral("1 linha não chegou a ele")
                             : QStringLiteral("%1 linhas não chegaram a ele").arg(journalLost_));
            journalLost_ = 0;
        }
    }
    if (!news.isEmpty())
        say(news);
}

void StatusRecord::say(const QString& problem) const {
    if (problem_)
        problem_(problem);
}

QString StatusRecord::defaultLogFile() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state)) {
        const QString home = QDir::homePath();
        if (home.isEmpty() || home == QDir::rootPath())
            return {};
        state = home + QStringLiteral("/.local/state");
    }
    return state + QStringLiteral("/quindra/espera.log");
}

bool StatusRecord::journalRuns() {
    return JournalSender::runsAt(JournalSender::defaultSocket());
}

bool StatusRecord::stdoutIsJournal() {
    // JOURNAL_STREAM is "device:inode" of the stream systemd gave us.
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    struct stat st {};
    if (stream.isEmpty() || ::fstat(STDOUT_FILENO, &st) != 0)
        return false;
    return stream == QByteArray::number(static_cast<qulonglong>(st.st_dev)) + ':' +
                         QByteArray::number(static_cast<qulonglong>(st.st_ino));
}

}  // namespace quindra
