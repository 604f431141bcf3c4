// Conexões e pool. O cache de comandos preparados é por conexão e vive tanto quanto ela: o
// mesmo texto SQL reaproveita o mesmo sqlite3_stmt (reiniciado e com os parâmetros limpos).
#include "core/database/conexao.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <thread>

#include "core/comum/texto.hpp"

namespace quelta::database {

namespace {

std::atomic<int> g_espera_ms{30 * 1000};

// dobrar(texto): dobra de caixa Unicode, para buscas sem caixa com o filtro ligado;
// chave_busca(texto): a chave sem caixa e sem acentos das buscas e ordens de texto do pt-BR.
template <std::string (*F)(std::string_view)>
void funcao_texto(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const unsigned char* t = sqlite3_value_text(argv[0]);
  int n = sqlite3_value_bytes(argv[0]);
  std::string r = F(std::string_view(reinterpret_cast<const char*>(t), static_cast<size_t>(n)));
  sqlite3_result_text(ctx, r.data(), static_cast<int>(r.size()), SQLITE_TRANSIENT);
}

// Poucas conexões livres bastam: cada chamada da ponte usa uma ou duas sessões curtas.
constexpr size_t MAXIMO_LIVRES = 8;
constexpr size_t MAXIMO_PREPARADOS = 256;

}  // namespace

std::string mensagem_do_banco(int codigo) {
  switch (codigo & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "O banco de dados está ocupado por outro programa (o ponto de venda ou uma cópia de "
             "segurança). Aguarde um instante e tente de novo.";
    case SQLITE_FULL:
      return "O disco está cheio. Libere espaço e tente de novo; o que estava sendo gravado não foi salvo.";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return "O arquivo do banco de dados está danificado. Restaure uma cópia de segurança ou "
             "procure o suporte.";
    case SQLITE_IOERR:
      return "Falha de leitura ou gravação no disco. Verifique o disco e tente de novo; o que estava "
             "sendo gravado não foi salvo.";
    case SQLITE_CANTOPEN:
      return "Não foi possível abrir o arquivo do banco de dados. Verifique se a pasta de dados existe "
             "e pode ser gravada.";
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return "O banco de dados não pode ser gravado (somente leitura ou sem permissão).";
    case SQLITE_CONSTRAINT:
      return "A gravação foi recusada pelo banco de dados: um valor repetido ou uma referência que "
             "não existe.";
    case SQLITE_TOOBIG:
      return "O valor é grande demais para ser gravado.";
    default:
      return "Falha inesperada no banco de dados. Procure o suporte.";
  }
}

ErroBanco::ErroBanco(const std::string& detalhe, int codigo)
    : FalhaExternaError(mensagem_do_banco(codigo)), codigo_(codigo), detalhe_(detalhe) {}

bool ErroBanco::travado() const {
  const int primario = codigo_ & 0xFF;
  if (primario == SQLITE_BUSY || primario == SQLITE_LOCKED) return true;
  std::string m = detalhe_;
  std::transform(m.begin(), m.end(), m.begin(), [](unsigned char c) { return std::tolower(c); });
  return m.find("locked") != std::string::npos;
}

namespace {

// Só o dono lê e escreve os arquivos de banco (0600): o arquivo novo já nasce assim, e um antigo
// com 0644 é apertado ao abrir. O SQLite cria o -wal e o -shm com as permissões do banco, e os
// que já existem são apertados também (chmod pelo caminho).
//
// O arquivo só é aberto aqui quando ainda não existe (O_EXCL). Fechar um descritor de um arquivo
// que outra conexão deste processo tem aberto solta todas as travas POSIX do processo nele, e
// o SQLite depende delas: abrir e fechar um banco já em uso corromperia a coordenação.
void restringir_ao_dono(const std::filesystem::path& caminho) {
  int fd = ::open(caminho.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  for (const char* sufixo : {"", "-wal", "-shm"}) {
    struct stat st {};
    const std::string arquivo = caminho.string() + sufixo;
    if (::stat(arquivo.c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(arquivo.c_str(), st.st_mode & 0700);
  }
}

}  // namespace

Conexao::Conexao(const std::filesystem::path& caminho, int espera_ms) : caminho_(caminho) {
  restringir_ao_dono(caminho);
  int rc = sqlite3_open_v2(caminho.c_str(), &db_,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw ErroBanco("Não foi possível abrir o banco " + caminho.string() + ": " + msg, rc);
  }
  sqlite3_extended_result_codes(db_, 1);
  // A espera por trava vale já para os pragmas abaixo (o outro programa pode estar escrevendo).
  sqlite3_busy_timeout(db_, espera_ms);
  try {
    // Trocar o modo de diário pede trava exclusiva, e nesse caminho o SQLite pode responder
    // "locked" sem chamar a espera (dois processos abrindo um arquivo novo ao mesmo tempo):
    // tentamos de novo até o mesmo prazo da espera por trava.
    const auto prazo = std::chrono::steady_clock::now() + std::chrono::milliseconds(espera_ms);
    for (;;) {
      try {
        exec("PRAGMA journal_mode=WAL");
        break;
      } catch (const ErroBanco& e) {
        if (!e.travado() || std::chrono::steady_clock::now() >= prazo) throw;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    exec("PRAGMA busy_timeout=" + std::to_string(espera_ms));
  } catch (...) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw;
  }
  sqlite3_create_function_v2(db_, "dobrar", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                             funcao_texto<texto::dobrar>, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db_, "chave_busca", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                             funcao_texto<texto::chave_busca>, nullptr, nullptr, nullptr);
}

Conexao::~Conexao() {
  for (auto& [sql, st] : cache_) sqlite3_finalize(st);
  if (db_) {
    // Uma transação deixada aberta (sessão abandonada por exceção) é desfeita pelo close.
    sqlite3_close_v2(db_);
  }
}

void Conexao::falhar(int codigo, std::string_view contexto) const {
  std::string msg = sqlite3_errmsg(db_);
  throw ErroBanco(msg + (contexto.empty() ? "" : " [" + std::string(contexto) + "]"), codigo);
}

sqlite3_stmt* Conexao::preparar(std::string_view sql) {
  auto it = cache_.find(std::string(sql));
  if (it != cache_.end()) {
    sqlite3_reset(it->second);
    sqlite3_clear_bindings(it->second);
    return it->second;
  }
  // Textos montados (listas IN de tamanhos variados, filtros do código) não fazem o cache crescer
  // sem fim num processo que dura o dia todo. Nenhum chamador guarda um comando através de outra
  // preparação, então esvaziar aqui, antes de guardar o novo, é seguro.
  if (cache_.size() >= MAXIMO_PREPARADOS) {
    for (auto& [texto, antigo] : cache_) sqlite3_finalize(antigo);
    cache_.clear();
  }
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                              &st, nullptr);
  if (rc != SQLITE_OK) falhar(rc, sql);
  cache_.emplace(std::string(sql), st);
  return st;
}

void Conexao::exec(const std::string& sql) {
  char* erro = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &erro);
  if (rc != SQLITE_OK) {
    std::string msg = erro ? erro : sqlite3_errstr(rc);
    sqlite3_free(erro);
    throw ErroBanco(msg + " [" + sql + "]", rc);
  }
}

bool Conexao::em_transacao() const { return sqlite3_get_autocommit(db_) == 0; }

std::shared_ptr<Pool> Pool::abrir(const std::filesystem::path& caminho) {
  auto p = std::make_shared<Pool>(caminho);
  // Abre já uma conexão: erros de arquivo aparecem aqui, e o arquivo fica em WAL.
  p->devolver(p->tomar());
  return p;
}

std::unique_ptr<Conexao> Pool::tomar() {
  {
    std::lock_guard<std::mutex> l(mutex_);
    if (!livres_.empty()) {
      auto c = std::move(livres_.back());
      livres_.pop_back();
      return c;
    }
  }
  return std::make_unique<Conexao>(caminho_, detail::espera_banco_ms());
}

void Pool::devolver(std::unique_ptr<Conexao> c) {
  if (!c) return;
  // Conexão com transação pendurada não volta ao pool: fechar desfaz a transação.
  if (c->em_transacao()) {
    try { c->exec("ROLLBACK"); } catch (...) { return; }
  }
  std::lock_guard<std::mutex> l(mutex_);
  if (fechado_ || livres_.size() >= MAXIMO_LIVRES) return;
  livres_.push_back(std::move(c));
}

void Pool::fechar() {
  std::vector<std::unique_ptr<Conexao>> fora;
  std::lock_guard<std::mutex> l(mutex_);
  fechado_ = true;
  fora.swap(livres_);
}

namespace detail {
int espera_banco_ms() { return g_espera_ms.load(); }
void definir_espera_banco_ms(int ms) { g_espera_ms.store(ms); }
}  // namespace detail

}  // namespace quelta::database
