#include "core/services/sistema/backup_service.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#else
#include <io.h>
#endif

#include "core/comum/data_hora.hpp"
#include "core/comum/texto.hpp"
#include "core/database/conexao.hpp"
#include "core/database/database.hpp"
#include "core/database/sessao.hpp"

namespace quelta::sistema {

namespace fs = std::filesystem;

namespace {

// Páginas por passo da cópia: com páginas de 4 KiB, 16 MiB entre dois avisos de progresso.
constexpr int PAGINAS_POR_PASSO = 4096;
constexpr int ESPERA_MS = 30000;

[[noreturn]] void recusar(const std::string& m) { throw SistemaInvalidoError(m); }

// Uma conexão SQLite crua, fechada no destrutor. As cópias não usam o pool: a leitura da origem
// fica aberta do primeiro ao último passo, o que uma sessão não oferece.
class Banco {
 public:
  Banco(const std::string& nome, int flags) {
    const int rc = sqlite3_open_v2(nome.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
      std::string m = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close_v2(db_);
      db_ = nullptr;
      throw FalhaCopiaBanco(m);
    }
    sqlite3_busy_timeout(db_, ESPERA_MS);
    sqlite3_extended_result_codes(db_, 1);
  }
  ~Banco() { fechar(); }
  Banco(const Banco&) = delete;
  Banco& operator=(const Banco&) = delete;

  void fechar() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
  }
  sqlite3* bruto() const { return db_; }
  [[noreturn]] void falhar() const { throw FalhaCopiaBanco(sqlite3_errmsg(db_)); }

  void exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) falhar();
  }
  // Primeira coluna de cada linha do comando, como texto.
  std::vector<std::string> textos(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) falhar();
    std::vector<std::string> r;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      r.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) falhar();
    return r;
  }

 private:
  sqlite3* db_ = nullptr;
};

// URI "file:" do caminho, com o que não é letra, dígito ou -._~/ em %XX (um "#" ou "?" no
// nome da pasta não vira parte da URI).
std::string uri_de(const fs::path& p, const char* parametros) {
  static const char* HEX = "0123456789ABCDEF";
  std::string r = "file:";
  for (unsigned char c : fs::absolute(p).generic_string()) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      r += static_cast<char>(c);
    } else {
      r += '%';
      r += HEX[c >> 4];
      r += HEX[c & 15];
    }
  }
  return r + "?" + parametros;
}

void apagar_com_anexos(const fs::path& p) {
  std::error_code e;
  for (const char* sufixo : {"", "-journal", "-wal", "-shm"}) fs::remove(p.string() + sufixo, e);
}

// Cria o arquivo provisório vazio só para o dono: o SQLite abre arquivo existente sem mexer no
// modo, e o diário da cópia nasce com o modo do banco.
fs::path criar_provisorio(const fs::path& destino) {
  std::random_device rd;
  for (int tentativa = 0; tentativa < 8; ++tentativa) {
    fs::path p = destino.parent_path() /
                 ("." + destino.filename().string() + "." + std::to_string(rd() % 1000000) + ".parcial");
#ifndef _WIN32
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return p;
    }
    if (errno != EEXIST) throw FalhaCopiaBanco(std::string("não foi possível criar ") + p.string() + ": " + std::strerror(errno));
#else
    if (!fs::exists(p)) {
      std::FILE* f = std::fopen(p.string().c_str(), "wbx");
      if (f) {
        std::fclose(f);
        return p;
      }
    }
#endif
  }
  throw FalhaCopiaBanco("não foi possível criar o arquivo provisório em " + destino.parent_path().string());
}

// Passos da interface de backup até o fim. A origem com trava (modo rollback de outro
// programa) responde BUSY/LOCKED: espera-se um pouco e tenta de novo, dentro da espera geral.
void copiar_passos(sqlite3* destino, sqlite3* origem, int paginas, const AoProgredir& progresso) {
  sqlite3_backup* b = sqlite3_backup_init(destino, "main", origem, "main");
  if (b == nullptr) throw FalhaCopiaBanco(sqlite3_errmsg(destino));
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(ESPERA_MS);
  int rc;
  for (;;) {
    rc = sqlite3_backup_step(b, paginas);
    if (rc == SQLITE_OK || rc == SQLITE_DONE) {
      if (progresso) {
        const int total = sqlite3_backup_pagecount(b);
        progresso(total - sqlite3_backup_remaining(b), total);
      }
      if (rc == SQLITE_DONE) break;
      continue;
    }
    const int primario = rc & 0xff;
    if ((primario == SQLITE_BUSY || primario == SQLITE_LOCKED) &&
        std::chrono::steady_clock::now() < limite) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    break;
  }
  sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE) throw FalhaCopiaBanco(sqlite3_errmsg(destino)[0] ? sqlite3_errmsg(destino) : sqlite3_errstr(rc));
  const int fim = sqlite3_errcode(destino);
  if (fim != SQLITE_OK && fim != SQLITE_DONE) throw FalhaCopiaBanco(sqlite3_errmsg(destino));
}

// Abre um backup escolhido pelo operador só para ler, sem criar nada ao lado dele: um arquivo
// marcado WAL aberto só-leitura ganharia -wal e -shm na pasta. Sem -wal ao lado não há log a
// respeitar, e "immutable" lê o arquivo como está; com -wal, a abertura normal aplica o log.
Banco abrir_escolhido(const fs::path& caminho) {
  std::error_code e;
  if (fs::exists(caminho.string() + "-wal", e))
    return Banco(caminho.string(), SQLITE_OPEN_READWRITE);
  return Banco(uri_de(caminho, "mode=ro&immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

bool mesmo_arquivo(const fs::path& a, const fs::path& b) {
  std::error_code e;
  const bool r = fs::equivalent(a, b, e);
  return !e && r;
}

}  // namespace

fs::path banco_em_uso(database::Sessao& s) { return s.conexao().caminho(); }

std::string carimbo_local() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &local);
  return buf;
}

bool nome_de_backup(std::string_view n) {
  // quelta_ + 8 dígitos + _ + 6 dígitos + .db: 25 caracteres.
  if (n.size() != 25 || n.substr(0, 7) != "quelta_" || n[15] != '_' || n.substr(22) != ".db") return false;
  for (size_t i = 7; i < 22; ++i)
    if (i != 15 && (n[i] < '0' || n[i] > '9')) return false;
  return true;
}

void copiar_banco(const fs::path& origem, const fs::path& destino, const AoProgredir& progresso) {
  const fs::path provisorio = criar_provisorio(destino);
  try {
    Banco fonte(origem.string(), SQLITE_OPEN_READWRITE);
    Banco alvo(provisorio.string(), SQLITE_OPEN_READWRITE);
    // Uma leitura aberta do começo ao fim: no WAL, quem grava não espera por ela, e a cópia em
    // passos não recomeça a cada gravação do ponto de venda (recomeçaria sem fim num caixa
    // movimentado). O instante copiado é o do começo desta leitura.
    fonte.exec("BEGIN");
    fonte.textos("SELECT count(*) FROM sqlite_master");
    copiar_passos(alvo.bruto(), fonte.bruto(), PAGINAS_POR_PASSO, progresso);
    fonte.exec("COMMIT");
    alvo.fechar();
    fonte.fechar();
    std::error_code e;
    fs::permissions(provisorio, fs::perms::owner_read | fs::perms::owner_write, e);
    fs::rename(provisorio, destino);
  } catch (const fs::filesystem_error& e) {
    apagar_com_anexos(provisorio);
    throw FalhaCopiaBanco(e.code().message() + ": " + destino.string());
  } catch (...) {
    apagar_com_anexos(provisorio);
    throw;
  }
}

std::vector<fs::path> aplicar_retencao(const fs::path& pasta, int manter,
                                       const std::vector<fs::path>& protegidos) {
  struct Arquivo {
    fs::path caminho;
    fs::file_time_type quando;
    bool protegido;
  };
  std::vector<Arquivo> achados;
  std::error_code e;
  for (fs::directory_iterator it(pasta, fs::directory_options::skip_permission_denied, e), fim;
       !e && it != fim; it.increment(e)) {
    // Só arquivos comuns com o nosso nome exato: um atalho com esse nome, outra extensão, o
    // banco da instalação, o legado e os das empresas nunca entram.
    std::error_code e2;
    if (!it->is_regular_file(e2) || it->is_symlink(e2)) continue;
    if (!nome_de_backup(it->path().filename().string())) continue;
    const auto quando = it->last_write_time(e2);
    if (e2) continue;
    const bool protegido = std::any_of(protegidos.begin(), protegidos.end(),
                                       [&](const fs::path& p) { return mesmo_arquivo(p, it->path()); });
    achados.push_back({it->path(), quando, protegido});
  }
  std::sort(achados.begin(), achados.end(), [](const Arquivo& a, const Arquivo& b) {
    if (a.quando != b.quando) return a.quando > b.quando;
    return a.caminho.filename() > b.caminho.filename();
  });
  const int reservados = static_cast<int>(std::count_if(achados.begin(), achados.end(),
                                                        [](const Arquivo& a) { return a.protegido; }));
  int vagas = std::max(manter, 1) - reservados;
  std::vector<fs::path> apagados;
  for (const Arquivo& a : achados) {
    if (a.protegido) continue;
    if (vagas > 0) {
      --vagas;
      continue;
    }
    std::error_code e3;
    if (fs::remove(a.caminho, e3)) apagados.push_back(a.caminho);
  }
  return apagados;
}

Json executar_backup(database::Sessao& s, const std::string& diretorio, const AoProgredir& progresso) {
  const fs::path origem = banco_em_uso(s);
  std::error_code e;
  if (!fs::is_regular_file(origem, e)) recusar("Banco de dados não encontrado.");

  const std::string pedido = texto::aparar(diretorio);
  const fs::path pasta = pedido.empty() ? database::diretorio_dados() / "backups" : fs::path(pedido);
  fs::create_directories(pasta, e);
  if (!e && !fs::is_directory(pasta, e)) e = std::make_error_code(std::errc::not_a_directory);
  if (e) recusar("Não foi possível usar o diretório: " + e.message());

  const fs::path destino = fs::absolute(pasta / ("quelta_" + carimbo_local() + ".db"));
  bool sucesso = true;
  std::string mensagem;
  int64_t tamanho = 0;
  try {
    if (mesmo_arquivo(destino, origem)) throw FalhaCopiaBanco("o destino é o próprio banco em uso");
    copiar_banco(origem, destino, progresso);
    tamanho = static_cast<int64_t>(fs::file_size(destino));
    mensagem = "Backup gerado em " + destino.string();
  } catch (const std::exception& falha) {
    sucesso = false;
    tamanho = 0;
    mensagem = std::string("Falha no backup: ") + falha.what();
  }

  // O histórico é gravado depois da cópia: o backup não leva a própria linha.
  database::Registro h = s.novo("historicos_backup");
  h.definir("data_hora", agora_utc());
  h.definir("caminho_arquivo", destino.string().substr(0, 300));
  h.definir("tamanho_bytes", tamanho);
  h.definir("sucesso", sucesso);
  h.definir("mensagem", mensagem.substr(0, 500));
  s.commit();
  if (!sucesso) recusar(mensagem);

  int manter = RETENCAO_PADRAO;
  if (auto ag = s.consulta("agendamentos_backup").ordenar("id").primeiro())
    manter = static_cast<int>(ag->inteiro_ou_nulo("reter_ultimos").value_or(RETENCAO_PADRAO));
  aplicar_retencao(pasta, manter, {destino, origem});

  return Json{{"caminho", destino.string()}, {"tamanho_bytes", tamanho}, {"mensagem", mensagem}};
}

Json listar_backups(database::Sessao& s) {
  Json lista = Json::array();
  for (const database::Registro& h : s.consulta("historicos_backup")
                                          .ordenar("data_hora", true)
                                          .ordenar("id", true)
                                          .limite(LIMITE_HISTORICO_BACKUP)
                                          .todos()) {
    const int64_t bytes = h.inteiro("tamanho_bytes");
    const std::string caminho = h.texto("caminho_arquivo");
    std::error_code e;
    const auto quando = h.instante("data_hora");
    lista.push_back(Json{
        {"data_hora", quando ? quando->iso() : ""},
        {"caminho_arquivo", caminho},
        {"tamanho_mb", bytes == 0 ? 0.0 : std::round(static_cast<double>(bytes) / 1048576.0 * 100.0) / 100.0},
        {"sucesso", h.booleano("sucesso")},
        {"mensagem", h.texto_ou_nulo("mensagem").value_or("")},
        {"existe", !caminho.empty() && fs::is_regular_file(caminho, e)},
    });
  }
  return lista;
}

Json restaurar_backup(const std::string& pedido, const fs::path& alvo) {
  const std::string caminho = texto::aparar(pedido);
  std::error_code e;
  if (caminho.empty() || !fs::is_regular_file(caminho, e)) recusar("Arquivo não encontrado: " + caminho);
  // Restaurar o banco em uso sobre ele mesmo só apagaria o que há nele enquanto é lido.
  if (mesmo_arquivo(caminho, alvo))
    recusar("O arquivo escolhido é o próprio banco em uso: escolha um arquivo de backup.");

  int64_t tabelas = 0;
  try {
    Banco escolhido = abrir_escolhido(caminho);
    // quick_check lê todas as páginas: um arquivo truncado ou com páginas estragadas não chega
    // a tocar o banco em uso.
    const auto verificacao = escolhido.textos("PRAGMA quick_check");
    if (verificacao.empty() || verificacao.front() != "ok")
      recusar("O arquivo está danificado e não pode ser restaurado: " +
              (verificacao.empty() ? std::string("sem resposta da verificação") : verificacao.front()));
    tabelas = std::stoll(escolhido.textos("SELECT COUNT(*) FROM sqlite_master WHERE type='table'").front());
    if (tabelas == 0) recusar("O arquivo não contém tabelas — backup inválido.");
    const auto nomes = escolhido.textos("SELECT name FROM sqlite_master WHERE type='table'");
    std::string faltam;
    for (const char* t : {"empresas", "produtos"})
      if (std::find(nomes.begin(), nomes.end(), t) == nomes.end()) faltam += (faltam.empty() ? "" : ", ") + std::string(t);
    if (!faltam.empty())
      recusar("O arquivo não é um backup do banco da empresa (faltam as tabelas: " + faltam + ").");

    const fs::path copia = fs::absolute(alvo).parent_path() / ("quelta_pre_restauracao_" + carimbo_local() + ".db");
    try {
      if (fs::exists(alvo, e)) copiar_banco(alvo, copia);
      // Por dentro do SQLite, no arquivo e no log do alvo: as conexões abertas (deste programa e
      // do ponto de venda) leem o conteúdo novo na próxima leitura, em vez de um arquivo trocado
      // por baixo com o log antigo ao lado.
      Banco destino(alvo.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
      copiar_passos(destino.bruto(), escolhido.bruto(), -1, nullptr);
      sqlite3_wal_checkpoint_v2(destino.bruto(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    } catch (const FalhaCopiaBanco& falha) {
      recusar(std::string("Falha ao restaurar: ") + falha.what());
    }
    return Json{{"restaurado_de", caminho}, {"copia_seguranca", copia.string()}, {"tabelas", tabelas},
                {"reiniciar", true}};
  } catch (const FalhaCopiaBanco& falha) {
    recusar(std::string("O arquivo não é um banco SQLite válido: ") + falha.what());
  }
}

}  // namespace quelta::sistema
