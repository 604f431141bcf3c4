// Backup e restauração do banco em uso: a cópia feita com outro processo gravando é íntegra e
// um prefixo consistente das gravações; falha deixa só a linha do histórico; a retenção só
// apaga os nossos backups; a restauração recusa o que não é um backup bom sem tocar o banco e,
// quando restaura, as conexões abertas enxergam o conteúdo restaurado.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "core/database/database.hpp"
#include "core/services/sistema/backup_service.hpp"
#include "tests/apoio/pasta_dados.hpp"
#include "tests/apoio/processo.hpp"

using namespace quelta;
namespace fs = std::filesystem;

namespace {

// Each test starts with an initialised database whose marca table holds the single value "antes".
// A test that changes the mark to "depois" after taking a backup can then tell, by reading the
// mark from a file, which of the two states that file holds.
class Backup : public apoio::PastaDados {
 protected:
  Backup() : apoio::PastaDados("quelta_backup_") {}
  // The order matters: banco_em_uso needs an open session, the session comes after inicializar,
  // and marcar writes to the path kept in banco.
  void SetUp() override {
    apoio::PastaDados::SetUp();
    database::inicializar();
    database::Sessao s = database::nova_sessao();
    banco = sistema::banco_em_uso(s);
    marcar("antes");
  }
  // Uma marca no banco em uso, gravada por fora (como o ponto de venda gravaria).
  void marcar(const std::string& v) {
    // The DELETE leaves exactly one row however many times marcar runs, so marca can read the
    // value with a plain SELECT. The text goes between single quotes in the SQL, so it must not
    // contain one.
    sqlite(banco, "CREATE TABLE IF NOT EXISTS marca(v TEXT); DELETE FROM marca; INSERT INTO marca VALUES('" + v + "')");
  }
  std::string marca(const fs::path& arquivo) { return sqlite(arquivo, "SELECT v FROM marca"); }
  // directory_iterator promises no order, so the names are sorted to be comparable with an
  // expected list. Folders and links are listed as well as files, which the leftover checks rely
  // on.
  std::vector<std::string> arquivos(const fs::path& pasta) {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(pasta)) r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }
  fs::path banco;
};

// Turns the expected refusal into text. Normal completion gives an empty string, which matches
// none of the expected messages, so a call that should have failed does not pass unnoticed. An
// exception of another type goes through and fails the test.
std::string mensagem_de(const std::function<void()>& f) {
  try {
    f();
  } catch (const SistemaInvalidoError& e) {
    return e.what();
  }
  return "";
}

// The temporary stream closes at the end of its statement, before the time is set. Writing after
// last_write_time would make the file look new again and spoil the ages that retention sorts by.
void tocar(const fs::path& p, int dias_atras, const std::string& conteudo = "x") {
  std::ofstream(p) << conteudo;
  fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(24 * dias_atras));
}

}  // namespace

// The origin keeps moving while it is copied, so the copy is not compared with it row by row. The
// copy is checked against itself instead: serie and soma change in the same transaction and must
// agree on one number N.
TEST_F(Backup, CopiaComOutroProcessoGravandoEIntegraEPrefixoConsistente) {
  // Lastro de ~60 MB para a cópia levar vários passos enquanto o outro processo grava.
  const fs::path origem = raiz / "movimento.db";
  // WAL mode lets one process read while another commits, which this test depends on. soma needs
  // its initial row with 0, because the writer only issues UPDATE and would otherwise have nothing
  // to add to.
  sqlite(origem, "PRAGMA journal_mode=WAL; CREATE TABLE lastro(b BLOB); CREATE TABLE serie(n INTEGER);"
                 "CREATE TABLE soma(n INTEGER); INSERT INTO soma VALUES(0);"
                 "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<60000)"
                 " INSERT INTO lastro SELECT randomblob(1000) FROM c;");
  const fs::path roteiro = raiz / "gravador.sql";
  {
    std::ofstream f(roteiro);
    // The timeout makes the writer wait up to 30 seconds for a lock instead of failing, and
    // synchronous=OFF skips the disk flush on each commit so that transactions come quickly.
    f << ".timeout 30000\nPRAGMA synchronous=OFF;\n";
    // The script is far longer than the 200 transactions awaited below, so that the writer still
    // has work left when the copy ends.
    for (int i = 1; i <= 300000; ++i)
      f << "BEGIN;INSERT INTO serie VALUES(" << i << ");UPDATE soma SET n=n+1;COMMIT;\n";
  }
  const pid_t gravador = fork();
  if (gravador == 0) {
    // The shell's exec replaces the shell with sqlite3 under the same pid. Without it, the later
    // SIGKILL could hit only the shell and leave sqlite3 writing.
    execl("/bin/sh", "sh", "-c", ("exec sqlite3 '" + origem.string() + "' < '" + roteiro.string() + "'").c_str(),
          static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit ends the child at once, without running the exit
    // handlers inherited from the test process.
    _exit(127);
  }
  ASSERT_GT(gravador, 0);
  // Waits until at least 200 transactions are in, pausing 20 ms up to 200 times, which is about 4
  // seconds plus the queries. The later check that the copy holds at least 200 rests on this.
  for (int i = 0; i < 200 && std::stoi(sqlite(origem, "SELECT n FROM soma")) < 200; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

  std::vector<std::pair<int64_t, int64_t>> passos;
  const fs::path destino = raiz / "copia" / "quelta_20260101_120000.db";
  fs::create_directories(destino.parent_path());
  sistema::copiar_banco(origem, destino, [&](int64_t c, int64_t t) { passos.emplace_back(c, t); });
  // Read after the copy and before the kill. soma only grows, so a value above the copy's N shows
  // that commits landed after the state that was copied.
  const int depois_da_copia = std::stoi(sqlite(origem, "SELECT n FROM soma"));
  kill(gravador, SIGKILL);
  // Collects the child, so no zombie remains and the writer is certainly gone before the checks.
  waitpid(gravador, nullptr, 0);

  EXPECT_EQ(sqlite(destino, "PRAGMA integrity_check"), "ok");
  // Cada transação do gravador põe uma linha em serie e soma 1: a cópia tem 1..N sem buraco e a
  // soma casa, ou seja, é o banco depois de exatamente N transações.
  const std::string n = sqlite(destino, "SELECT count(*) FROM serie");
  // With N = 3500 the text must be "3500 1 3500". The writer inserts each number once, so a count
  // equal to the maximum, with minimum 1, leaves no room for a gap. An empty table would give "0 0
  // 0" and fail against "0 1 0".
  EXPECT_EQ(sqlite(destino, "SELECT count(*) || ' ' || coalesce(min(n),0) || ' ' || coalesce(max(n),0) FROM serie"),
            n + " 1 " + n);
  EXPECT_EQ(sqlite(destino, "SELECT n FROM soma"), n);
  EXPECT_GE(std::stoi(n), 200);
  EXPECT_GT(depois_da_copia, std::stoi(n)) << "o gravador devia continuar gravando durante a cópia";
  ASSERT_GE(passos.size(), 3u);
  // The last step must report everything done. Pairs compare by the first count and then by the
  // second, so the sort check below demands progress that never goes back.
  EXPECT_EQ(passos.back().first, passos.back().second);
  EXPECT_TRUE(std::is_sorted(passos.begin(), passos.end()));
  struct stat st {};
  ASSERT_EQ(stat(destino.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The destination may hold nothing but the final file: no provisional copy and no -wal or -shm
  // beside it.
  EXPECT_EQ(arquivos(destino.parent_path()), std::vector<std::string>{"quelta_20260101_120000.db"});
}

TEST_F(Backup, BackupNaPastaPadraoComHistoricoSemAPropriaLinha) {
  database::Sessao s = database::nova_sessao();
  Json r = sistema::executar_backup(s);
  const fs::path arquivo = r["caminho"].get<std::string>();
  EXPECT_EQ(arquivo.parent_path(), pasta() / "backups");
  EXPECT_TRUE(sistema::nome_de_backup(arquivo.filename().string())) << arquivo;
  EXPECT_EQ(r["tamanho_bytes"], static_cast<int64_t>(fs::file_size(arquivo)));
  EXPECT_EQ(r["mensagem"], "Backup gerado em " + arquivo.string());
  EXPECT_EQ(sqlite(arquivo, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(marca(arquivo), "antes");
  // The live database has one history row for this backup, as the listing below shows, while the
  // file has none. The copy therefore holds the state without its own record.
  EXPECT_EQ(sqlite(arquivo, "SELECT count(*) FROM historicos_backup"), "0");
  struct stat st {};
  ASSERT_EQ(stat(arquivo.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Json h = sistema::listar_backups(s);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0]["caminho_arquivo"], arquivo.string());
  EXPECT_EQ(h[0]["sucesso"], true);
  EXPECT_EQ(h[0]["existe"], true);
  EXPECT_EQ(h[0]["mensagem"], r["mensagem"]);
  // Bytes become megabytes of 1048576, rounded to two decimals: 159744 bytes are 0.1523, shown as
  // 0.15.
  EXPECT_NEAR(h[0]["tamanho_mb"].get<double>(), std::round(r["tamanho_bytes"].get<double>() / 1048576 * 100) / 100, 1e-9);
  fs::remove(arquivo);
  // The history row outlives the file, and existe follows what is on disk when the list is
  // requested.
  EXPECT_EQ(sistema::listar_backups(s)[0]["existe"], false);
}

// Two failures of different kinds. A destination that cannot be a folder is refused without a
// history row, while a failure of the backup itself leaves one, which is why the list has size 1
// after both.
TEST_F(Backup, FalhasFicamNoHistoricoENadaSobraNaPasta) {
  database::Sessao s = database::nova_sessao();
  const fs::path arquivo = raiz / "um_arquivo";
  std::ofstream(arquivo) << "x";
  EXPECT_EQ(mensagem_de([&] { sistema::executar_backup(s, arquivo.string()); }).rfind("Não foi possível usar o diretório: ", 0), 0u);

  // O nome do backup dos próximos segundos ocupado por pastas: a cópia completa não pode
  // tomar o lugar dele.
  const fs::path pasta_destino = raiz / "destino";
  const auto agora = std::chrono::system_clock::now();
  // The backup's name carries the second in which it is made, so the current second and the next
  // three are blocked: starting at 12:00:05, the names for 05 to 08 are taken. The inner folder
  // keeps each one non-empty, so it cannot be cleared by a plain removal either.
  for (int i = 0; i < 4; ++i) {
    const std::time_t t = std::chrono::system_clock::to_time_t(agora + std::chrono::seconds(i));
    std::tm local{};
    localtime_r(&t, &local);
    char nome[40];
    std::strftime(nome, sizeof nome, "quelta_%Y%m%d_%H%M%S.db", &local);
    fs::create_directories(pasta_destino / nome / "ocupado");
  }
  const auto antes = arquivos(pasta_destino);
  const std::string m = mensagem_de([&] { sistema::executar_backup(s, pasta_destino.string()); });
  EXPECT_EQ(m.rfind("Falha no backup: ", 0), 0u) << m;
  EXPECT_EQ(arquivos(pasta_destino), antes);  // nem o provisório ficou

  Json h = sistema::listar_backups(s);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0]["sucesso"], false);
  EXPECT_EQ(h[0]["tamanho_mb"], 0);
  EXPECT_EQ(h[0]["mensagem"], m);
}

TEST_F(Backup, RetencaoSoApagaOsNossosBackupsMaisVelhos) {
  // With manter 3, the protected day 1 takes one place and the two newest others, days 5 and 4,
  // take the rest, so days 3 and 2 go. With 30 there are fewer files than places and nothing is
  // deleted.
  struct Caso {
    int manter;
    std::vector<std::string> ficam;  // dos backups de verdade
  } casos[] = {
      {3, {"quelta_20260105_000000.db", "quelta_20260104_000000.db", "quelta_20260101_000000.db"}},
      {1, {"quelta_20260101_000000.db"}},  // só o protegido, que conta entre os mantidos
      {0, {"quelta_20260101_000000.db"}},  // fica pelo menos um
      {30, {"quelta_20260105_000000.db", "quelta_20260104_000000.db", "quelta_20260103_000000.db",
            "quelta_20260102_000000.db", "quelta_20260101_000000.db"}},
  };
  // Near misses of the name quelta_, eight digits, underscore, six digits, .db: a digit too few or
  // too many, a letter among the digits, another case, an extra suffix. They are aged 100 days, so
  // a looser match would delete them first.
  const std::vector<std::string> iscas = {
      "quelta_instalacao.db", "quelta_pdv.db", "12345678000195.db", "quelta_20260101_000000.db.bak",
      "quelta_2026010_000000.db", "Quelta_20260101_000000.db", "quelta_pre_restauracao_20260101_000000.db",
      "quelta_20260101_0000000.db", "quelta_2026010a_000000.db", "quelta_20260101_000000.DB"};
  for (const Caso& c : casos) {
    apoio::PastaTemporaria tmp("quelta_retencao_");
    const fs::path p = tmp.caminho();
    // O de dia 1 é o mais velho e faz o papel do recém-gravado (protegido): fica sempre e conta
    // entre os mantidos.
    tocar(p / "quelta_20260101_000000.db", 50);
    tocar(p / "quelta_20260102_000000.db", 40);
    tocar(p / "quelta_20260103_000000.db", 30);
    tocar(p / "quelta_20260104_000000.db", 20);
    tocar(p / "quelta_20260105_000000.db", 10);
    for (const auto& i : iscas) tocar(p / i, 100);
    // A link and a folder with perfectly valid names must survive even with manter 0, so the name
    // alone is not enough. They also take no place: the folder is the newest entry, yet with
    // manter 3 both days 5 and 4 stay.
    fs::create_symlink(p / "quelta_pdv.db", p / "quelta_19990101_000000.db");
    fs::create_directories(p / "quelta_19990101_000001.db");
    // The second protected path does not have a backup name and must not use up a place among
    // those kept.
    sistema::aplicar_retencao(p, c.manter, {p / "quelta_20260101_000000.db", p / "12345678000195.db"});
    std::vector<std::string> esperado = c.ficam;
    for (const auto& i : iscas) esperado.push_back(i);
    esperado.push_back("quelta_19990101_000000.db");
    esperado.push_back("quelta_19990101_000001.db");
    std::sort(esperado.begin(), esperado.end());
    EXPECT_EQ(arquivos(p), esperado) << "manter " << c.manter;
  }
}

TEST_F(Backup, RetencaoDoAgendamentoDepoisDoBackup) {
  const fs::path destino = raiz / "pendrive";
  fs::create_directories(destino);
  // Files 1 to 4 are 9, 8, 7 and 6 days old. With a limit of 3, the new backup and files 4 and 3
  // stay, and files 2 and 1 go.
  for (int i = 1; i <= 4; ++i) tocar(destino / ("quelta_2025010" + std::to_string(i) + "_000000.db"), 10 - i);
  tocar(destino / "quelta_pdv.db", 400);
  database::Sessao s = database::nova_sessao();
  database::Registro ag = s.novo("agendamentos_backup");
  // executar_backup receives only the folder, so the limit reaches it through this saved row,
  // which must be committed before the call.
  ag.definir("reter_ultimos", int64_t{3});
  s.commit();
  Json r = sistema::executar_backup(s, destino.string());
  const std::string novo = fs::path(r["caminho"].get<std::string>()).filename().string();
  std::vector<std::string> esperado = {novo, "quelta_20250103_000000.db", "quelta_20250104_000000.db", "quelta_pdv.db"};
  std::sort(esperado.begin(), esperado.end());
  EXPECT_EQ(arquivos(destino), esperado);
}

// The mark becomes "depois" after the good backup is taken, so a refusal that had already written
// to the database would show up as another value.
TEST_F(Backup, RestauracaoRecusaOQueNaoEBackupBomSemTocarOBanco) {
  database::Sessao s = database::nova_sessao();
  const fs::path bom = sistema::executar_backup(s, (raiz / "b").string())["caminho"].get<std::string>();
  marcar("depois");
  const fs::path d = raiz / "ruins";
  fs::create_directories(d);
  std::ofstream(d / "texto.db") << "isto é um texto qualquer, não um banco\n";
  std::ofstream(d / "zero.db");
  // Setting user_version makes SQLite write a real file with a header but no tables, whereas
  // zero.db has no bytes at all. SQLite opens an empty file as an empty database, so both get the
  // same refusal.
  sqlite(d / "vazio.db", "PRAGMA user_version=7");
  sqlite(d / "instalacao.db", "CREATE TABLE usuarios(id INTEGER PRIMARY KEY, login TEXT)");
  const auto tamanho = fs::file_size(bom);
  fs::copy_file(bom, d / "truncado.db");
  fs::resize_file(d / "truncado.db", tamanho / 2);
  fs::copy_file(bom, d / "corrompido.db");
  {
    // Opening with in and out together keeps the existing content; out alone would empty the file.
    // Only a stretch in the middle is overwritten and the header stays good, so the damage is not
    // visible from the start of the file.
    std::fstream f(d / "corrompido.db", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(tamanho / 2));
    const std::string lixo(8192, '\xA5');
    f.write(lixo.data(), static_cast<std::streamsize>(lixo.size()));
  }
  const std::string invalido = "O arquivo não é um banco SQLite válido: ";
  const std::string danificado = "O arquivo está danificado e não pode ser restaurado: ";
  struct Caso {
    fs::path arquivo;
    std::vector<std::string> comeca;  // a mensagem começa por uma destas
  } casos[] = {
      {d / "texto.db", {invalido}},
      {d / "zero.db", {"O arquivo não contém tabelas — backup inválido."}},
      {d / "vazio.db", {"O arquivo não contém tabelas — backup inválido."}},
      {d / "instalacao.db", {"O arquivo não é um backup do banco da empresa (faltam as tabelas: empresas, produtos)."}},
      {d / "truncado.db", {invalido, danificado}},
      {d / "corrompido.db", {invalido, danificado}},
      {d / "nao_existe.db", {"Arquivo não encontrado: " + (d / "nao_existe.db").string()}},
      {banco, {"O arquivo escolhido é o próprio banco em uso"}},
  };
  for (const Caso& c : casos) {
    const std::string m = mensagem_de([&] { sistema::restaurar_backup(c.arquivo.string(), banco); });
    EXPECT_TRUE(std::any_of(c.comeca.begin(), c.comeca.end(), [&](const std::string& p) { return m.rfind(p, 0) == 0; }))
        << c.arquivo << ": " << m;
    // Checked after each case, so a change to the database is reported against the file that
    // caused it.
    EXPECT_EQ(marca(banco), "depois") << c.arquivo;
  }
  for (const auto& nome : arquivos(banco.parent_path()))
    EXPECT_EQ(nome.find("quelta_pre_restauracao_"), std::string::npos) << nome;
  // Abrir os ruins para conferir não deixou -wal nem -shm ao lado deles.
  for (const auto& nome : arquivos(d)) EXPECT_EQ(nome.find("-"), std::string::npos) << nome;
}

// The other connection opens before the restore and is not reopened. If the database file were
// swapped for a new one, that connection would go on reading the old content, so seeing "antes"
// shows that the restore reaches the same file.
TEST_F(Backup, RestauracaoVistaPelaConexaoAbertaComCopiaDeSeguranca) {
  database::Sessao s = database::nova_sessao();
  const fs::path bom = sistema::executar_backup(s, (raiz / "b").string())["caminho"].get<std::string>();
  marcar("depois");

  // Outra conexão aberta no banco em uso, como a do ponto de venda, com uma leitura feita.
  sqlite3* outra = nullptr;
  ASSERT_EQ(sqlite3_open(banco.c_str(), &outra), SQLITE_OK);
  // Each read prepares and finalises its own statement, so no read transaction stays open to hold
  // back the restore or pin the old state. The text is copied before finalising because SQLite's
  // pointer dies with the statement.
  auto ler = [&] {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(outra, "SELECT v FROM marca", -1, &st, nullptr);
    std::string v = sqlite3_step(st) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "";
    sqlite3_finalize(st);
    return v;
  };
  ASSERT_EQ(ler(), "depois");

  Json r = sistema::restaurar_backup(bom.string(), banco);
  EXPECT_EQ(ler(), "antes");
  sqlite3_close(outra);
  EXPECT_EQ(r["restaurado_de"], bom.string());
  EXPECT_EQ(r["reiniciar"], true);
  EXPECT_EQ(r["tabelas"], std::stoll(sqlite(bom, "SELECT count(*) FROM sqlite_master WHERE type='table'")));
  const fs::path copia = r["copia_seguranca"].get<std::string>();
  EXPECT_EQ(copia.parent_path(), banco.parent_path());
  EXPECT_TRUE(std::regex_match(copia.filename().string(), std::regex(R"(quelta_pre_restauracao_\d{8}_\d{6}\.db)")));
  // The safety copy keeps the state from just before the restore, so a mistaken restore can be
  // undone from it.
  EXPECT_EQ(marca(copia), "depois");
  EXPECT_EQ(sqlite(copia, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(sqlite(banco, "PRAGMA integrity_check"), "ok");
  // As sessões do programa também leem o restaurado.
  database::Sessao nova = database::nova_sessao();
  EXPECT_EQ(nova.consultar("SELECT v FROM marca").linhas.at(0).at(0), Valor(std::string("antes")));
}
