// Módulo database: primeira partida, reabertura, arquivo antigo, vários processos preparando a
// mesma pasta, trava do outro programa, cadastro e troca de empresas.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>

#include "core/comum/erros.hpp"
#include "core/database/conexao.hpp"
#include "core/database/database.hpp"
#include "core/database/esquema.hpp"
#include "core/models/catalogo.hpp"
#include "tests/core/database/apoio_banco.hpp"

using namespace quelta;
using namespace quelta::database;
namespace fs = std::filesystem;

namespace {

using Relogio = std::chrono::steady_clock;

// Fixture for the tests below: it adds readers that look at a file from outside through sqlite3,
// so that what the module claims can be compared with what is on disk.
class BancoTeste : public apoio_banco::PastaDados {
 protected:
  // The switching test registers under "teste" a lambda that refers to a vector local to its body.
  // That vector is gone by now, so an empty seeder is registered under the same name before the
  // base cleanup.
  void TearDown() override {
    registrar_semeador("teste", [](Sessao&) {});
    PastaDados::TearDown();
  }

  // The inner query sorts before group_concat joins, which makes the result a plain string
  // comparable with esperadas. SQLite's internal tables are left out.
  static std::string tabelas(const fs::path& arquivo) {
    return sqlite(arquivo, "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                           "WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name)");
  }

  // Builds the expected list from the catalogue: global tables with true, company tables with
  // false. The set sorts the names, matching the ORDER BY in tabelas, so a table added to the
  // catalogue needs no change here.
  static std::string esperadas(bool globais) {
    std::set<std::string> nomes;
    for (const auto& t : modelos::catalogo())
      if (modelos::tabela_global(t.nome) == globais) nomes.insert(t.nome);
    std::string s;
    for (const auto& n : nomes) s += (s.empty() ? "" : ",") + n;
    return s;
  }

  // Escreve uma linha marcada na empresa ativa e diz em que arquivo ela caiu.
  static void marcar_empresa_ativa(const std::string& marca) {
    // nova_sessao picks the active database, so the row's location shows where the module is
    // really writing, independently of what empresa_ativa_cnpj reports.
    Sessao s = nova_sessao();
    s.novo("categorias").definir("nome", marca);
    s.commit();
  }
  static std::string categorias(const fs::path& arquivo) {
    return sqlite(arquivo, "SELECT group_concat(nome, ',') FROM categorias");
  }
};

// Fourteen digits are enough to name a file, as in 11111111000111.db.
const std::string CNPJ_A = "11111111000111";
const std::string CNPJ_B = "22222222000122";
const std::string CNPJ_C = "33333333000133";

// With nothing on disk, one start has to create both files, split the tables between them and seed
// the products, while leaving no company active.
TEST_F(BancoTeste, PrimeiraPartidaNumaPastaVazia) {
  inicializar_instalacao();
  const fs::path inst = pasta() / "quelta_instalacao.db";
  const fs::path legado = pasta() / "quelta_pdv.db";
  ASSERT_TRUE(fs::exists(inst));
  ASSERT_TRUE(fs::exists(legado));
  // The comparison is exact, so a company table leaking into the installation file fails as much
  // as a missing one.
  EXPECT_EQ(tabelas(inst), "empresas_instaladas,usuarios");
  EXPECT_EQ(tabelas(legado), esperadas(false));
  EXPECT_FALSE(empresa_ativa_cnpj());
  EXPECT_EQ(sqlite(inst, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(sqlite(legado, "PRAGMA journal_mode"), "wal");

  // Os seis produtos, com UUIDs que o uuid do Python deriva do mesmo jeito.
  std::string gravados = sqlite(legado, "SELECT codigo_barras || '|' || uuid || '|' || preco || '|' || "
                                        "unidade FROM produtos ORDER BY id");
  int st = 0;
  // The namespace is itself a v5 UUID of 'produtos.quelta' under DNS, and each barcode is then
  // hashed in it. Changing either step would change the identity of the seeded products. Prices
  // are compared as SQLite prints them: 16.9, not 16.90.
  std::string python = apoio::executar(
      "/usr/bin/python3 -c \"import uuid\n"
      "ns = uuid.uuid5(uuid.NAMESPACE_DNS, 'produtos.quelta')\n"
      "for c, p, u in [('7891000315507','5.49','UN'), ('2000000000019','16.9','KG'), "
      "('7891910000197','18.9','UN'), ('7894900011517','9.99','UN'), ('7891991010856','27.5','UN'), "
      "('7896004001647','8.75','UN')]: print(c + '|' + str(uuid.uuid5(ns, c)) + '|' + p + '|' + u)\"",
      &st);
  ASSERT_EQ(st, 0);
  while (!python.empty() && python.back() == '\n') python.pop_back();
  EXPECT_EQ(gravados, python);
  // With min and max both pinned to 1, this says that all six rows have different UUIDs, wait for
  // synchronisation and are active.
  EXPECT_EQ(sqlite(legado, "SELECT count(DISTINCT uuid), min(row_version), max(pendente_sincronizacao), "
                           "min(ativo) FROM produtos"),
            "6|1|1|1");
}

TEST_F(BancoTeste, SegundaAberturaNaoMudaNada) {
  inicializar_instalacao();
  const fs::path legado = pasta() / "quelta_pdv.db";
  const std::string consulta = "SELECT * FROM produtos ORDER BY id";
  // The whole schema text is kept, so a column or index added again on reopening would show up as
  // well as a changed row.
  std::string esquema = sqlite(legado, ".schema");
  std::string linhas = sqlite(legado, consulta);
  encerrar();
  inicializar_instalacao();
  EXPECT_EQ(sqlite(legado, ".schema"), esquema);
  EXPECT_EQ(sqlite(legado, consulta), linhas);

  // Só produtos inativos: não semeia de novo.
  sqlite(legado, "UPDATE produtos SET ativo = 0 WHERE id > 1; DELETE FROM produtos WHERE id = 1");
  encerrar();
  inicializar_instalacao();
  // One row was deleted and the other five made inactive. Seeding depends on the table being
  // empty, not on finding active products, so the count stays 5 and no active row comes back.
  EXPECT_EQ(sqlite(legado, "SELECT count(*), max(ativo) FROM produtos"), "5|0");
}

// sql_padrao produces the suffix for ALTER TABLE ADD COLUMN. Constants become literals, with
// quotes doubled and booleans as 1 or 0. "Now" and "new UUID" yield nothing, since SQLite wants a
// constant default there; those columns are filled row by row instead.
TEST_F(BancoTeste, PadraoDaMigracao) {
  struct Caso { modelos::Coluna coluna; const char* ddl; } casos[] = {
      {modelos::texto("a", 10).com_padrao(std::string("D'Ávila")), " DEFAULT 'D''Ávila'"},
      {modelos::texto("a", 10).com_padrao(std::string()), " DEFAULT ''"},
      {modelos::booleano("a").com_padrao(true), " DEFAULT 1"},
      {modelos::booleano("a").com_padrao(false), " DEFAULT 0"},
      {modelos::decimal("a", 18, 2).com_padrao(Decimal::de_inteiro(0)), " DEFAULT 0"},
      {modelos::decimal("a", 12, 4).com_padrao(Decimal::de_texto("1.5")), " DEFAULT 1.5"},
      {modelos::inteiro("a").com_padrao(int64_t{3}), " DEFAULT 3"},
      {modelos::instante("a").padrao_agora(), ""},
      {modelos::texto("a", 36).padrao_uuid(), ""},
      {modelos::texto("a", 10), ""},
  };
  for (const auto& c : casos) EXPECT_EQ(sql_padrao(c.coluna), c.ddl) << c.ddl;
  // O padrão com aspas é aceito pelo SQLite e lido de volta inteiro.
  const fs::path f = raiz / "aspas.db";
  // The row is inserted before the column exists, so the value read back can only come from the
  // default clause.
  sqlite(f, "CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1); ALTER TABLE t ADD COLUMN a VARCHAR(10)" +
                sql_padrao(casos[0].coluna));
  EXPECT_EQ(sqlite(f, "SELECT a FROM t"), "D'Ávila");
}

TEST_F(BancoTeste, ArquivoAntigoGanhaColunasUuidsEInstantes) {
  const fs::path f = raiz / "antigo.db";
  // Two cases of missing UUID: produtos lacks the column altogether, while categorias has it with
  // two NULLs and one value that must survive.
  sqlite(f, "CREATE TABLE produtos (id INTEGER NOT NULL, codigo_barras VARCHAR(20) NOT NULL, "
            "descricao VARCHAR(200) NOT NULL, preco NUMERIC(18, 2) NOT NULL, PRIMARY KEY (id));"
            "INSERT INTO produtos VALUES (1, '1', 'Velho 1', 3.5), (2, '2', 'Velho 2', 4);"
            "CREATE TABLE categorias (id INTEGER NOT NULL, uuid VARCHAR(36), nome VARCHAR(100) NOT NULL, "
            "PRIMARY KEY (id)); INSERT INTO categorias VALUES (1, NULL, 'A'), (2, NULL, 'B'), "
            "(3, 'ja-tem', 'C');");
  // Taken before opening, so that it is a lower bound for the instants filled in during the
  // upgrade.
  Instante antes = agora_utc();
  inicializar(f);
  // Coluna com padrão de texto: as linhas antigas leem o padrão; "agora" entra sem padrão.
  EXPECT_EQ(sqlite(f, "SELECT group_concat(name || '=' || ifnull(dflt_value, '-'), ' ') FROM "
                      "pragma_table_info('produtos') WHERE name IN ('unidade', 'criado_em', 'ativo', "
                      "'codigo_enquadramento_ipi', 'preco_custo', 'uuid')"),
            "uuid=- criado_em=- unidade='UN' preco_custo=0 codigo_enquadramento_ipi='999' ativo=1");
  Sessao s = nova_sessao();
  std::set<std::string> uuids;
  auto antigos = s.consulta("produtos").onde("descricao", "<>", "x").ordenar("id").todos();
  // O catálogo inicial não entra: a tabela já tinha linhas.
  ASSERT_EQ(antigos.size(), 2u);
  for (Registro& p : antigos) {
    EXPECT_EQ(p.texto("unidade"), "UN");
    EXPECT_EQ(p.inteiro("row_version"), 1);  // preenchimento não carimba
    ASSERT_TRUE(p.instante("criado_em"));
    EXPECT_GE(*p.instante("criado_em"), antes);
    // Both columns of a row receive the same instant, so an upgraded row does not look as if it
    // had been edited after creation.
    EXPECT_EQ(*p.instante("criado_em"), *p.instante("alterado_em"));
    uuids.insert(p.texto("uuid"));
  }
  for (Registro& c : s.consulta("categorias").todos()) uuids.insert(c.texto("uuid"));
  // Two products plus three categories. A repeated UUID would shrink the set below five.
  EXPECT_EQ(uuids.size(), 5u);
  EXPECT_TRUE(uuids.count("ja-tem"));
  EXPECT_FALSE(uuids.count(""));
  // The old file stored 3.5; reading through the model applies the column's two decimal places.
  EXPECT_EQ(antigos[0].decimal("preco").texto(), "3.50");
}

// Quatro processos abrindo a mesma pasta vazia ao mesmo tempo: todos conseguem, seis produtos.
TEST_F(BancoTeste, QuatroProcessosNaMesmaPastaVazia) {
  // Algumas rodadas, cada uma numa pasta nova: a corrida nem sempre aparece na primeira.
  for (int rodada = 0; rodada < 3; ++rodada) {
    SCOPED_TRACE(rodada);
    const fs::path base = raiz / ("rodada" + std::to_string(rodada));
    // The children inherit this variable through fork, so all four resolve the same new folder.
    setenv("LOCALAPPDATA", base.c_str(), 1);
    // The pipe is a starting gate. Nothing is ever written to it: a read returns at end of file,
    // once every copy of the write end has been closed.
    int barreira[2];
    ASSERT_EQ(pipe(barreira), 0);
    std::vector<pid_t> filhos;
    for (int i = 0; i < 4; ++i) {
      pid_t p = fork();
      ASSERT_GE(p, 0);
      if (p == 0) {
        // Each child inherits a copy of the write end. If it kept its own open, its read would
        // never reach end of file.
        close(barreira[1]);
        char c;
        (void)!read(barreira[0], &c, 1);  // espera todos nascerem
        int rc = 0;
        try {
          inicializar_instalacao();
          Sessao s = nova_sessao();
          // Exit code 2 means a wrong product count and 1 an exception, which tells a seeding race
          // from a failed opening.
          if (s.consulta("produtos").contar() != 6) rc = 2;
        } catch (const std::exception& e) {
          fprintf(stderr, "processo filho: %s\n", e.what());
          rc = 1;
        }
        // Leaves without running the exit handlers and static destructors copied from the test
        // process.
        _exit(rc);
      }
      filhos.push_back(p);
    }
    close(barreira[0]);
    close(barreira[1]);  // solta todos de uma vez
    for (pid_t p : filhos) {
      int st = 0;
      ASSERT_EQ(waitpid(p, &st, 0), p);
      EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "status " << st;
    }
    const fs::path dados = base / "QueltaPDV";
    // Counted again after all have finished, since a late second seeding would not be seen by a
    // child that had already checked.
    EXPECT_EQ(sqlite(dados / "quelta_pdv.db", "SELECT count(*) FROM produtos"), "6");
    EXPECT_EQ(tabelas(dados / "quelta_instalacao.db"), "empresas_instaladas,usuarios");
    EXPECT_EQ(tabelas(dados / "quelta_pdv.db"), esperadas(false));
  }
  // Back to the fixture's folder, as the rounds pointed the variable at their own.
  setenv("LOCALAPPDATA", raiz.c_str(), 1);
}

// Outro processo segura a trava de escrita por `segundos` num arquivo novo.
pid_t segurar_trava(const fs::path& arquivo, double segundos) {
  // This pipe carries the news that the lock attempt is over, so the caller continues only after
  // the child has reached that point. The caller must wait for the returned pid.
  int avisar[2];
  if (pipe(avisar) != 0) return -1;
  pid_t p = fork();
  if (p == 0) {
    close(avisar[0]);
    sqlite3* db = nullptr;
    sqlite3_open(arquivo.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    // IMMEDIATE takes the write lock at once, whereas a plain BEGIN would wait for the first
    // write. The result becomes the child's exit code.
    int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    (void)!write(avisar[1], "x", 1);
    usleep(static_cast<useconds_t>(segundos * 1e6));
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    _exit(rc == SQLITE_OK ? 0 : 1);
  }
  // Without this, a child that died before writing would leave the read below blocked, because the
  // parent itself would still hold a write end.
  close(avisar[1]);
  char c;
  (void)!read(avisar[0], &c, 1);
  close(avisar[0]);
  return p;
}

TEST_F(BancoTeste, TravaDoOutroProgramaDuranteACriacao) {
  // Espera curta por trava, para ver as novas tentativas (0,5 s, 1,0 s ...) sem esperar 30 s.
  detail::definir_espera_banco_ms(100);
  const fs::path f = raiz / "travado.db";
  // The lock is already held when this returns, and it lasts 1.2 s from the child's signal.
  pid_t p = segurar_trava(f, 1.2);
  auto t0 = Relogio::now();
  inicializar(f);
  double s = std::chrono::duration<double>(Relogio::now() - t0).count();
  // The bound is 0.1 s under the 1.2 s of the lock, because the child starts counting slightly
  // before t0 is taken.
  EXPECT_GE(s, 1.1);  // esperou pelo outro, sem falhar
  int st = 0;
  waitpid(p, &st, 0);
  // Zero confirms that the child really obtained the lock; otherwise the wait measured above would
  // prove nothing.
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_EQ(sqlite(f, "SELECT count(*) FROM produtos"), "6");
}

TEST_F(BancoTeste, TravaQueNaoSaiDepoisDeCincoTentativas) {
  detail::definir_espera_banco_ms(100);
  // Gives the module a working database first, so the failed opening below has something to
  // preserve.
  inicializar();  // banco padrão legado ativo
  const fs::path f = raiz / "preso.db";
  // Seven seconds outlast the pauses between the attempts, so none of them can succeed.
  pid_t p = segurar_trava(f, 7);
  auto t0 = Relogio::now();
  try {
    inicializar(f);
    ADD_FAILURE() << "deveria falhar";
  } catch (const ErroBanco& e) {
    // The error must still be recognisable as a lock after the retries, not turned into a generic
    // failure.
    EXPECT_TRUE(e.travado()) << e.what();
  }
  double s = std::chrono::duration<double>(Relogio::now() - t0).count();
  EXPECT_GE(s, 5.0);  // 0,5 + 1,0 + 1,5 + 2,0 entre as cinco tentativas
  // Below the 7 s of the lock, which shows that it gave up while the other process was still
  // holding the file.
  EXPECT_LT(s, 6.9);
  // O banco que estava ativo continua servindo.
  marcar_empresa_ativa("depois");
  EXPECT_EQ(categorias(pasta() / "quelta_pdv.db"), "depois");
  int st = 0;
  // Collects the child, which holds the file open until its sleep ends, before the cleanup.
  waitpid(p, &st, 0);
}

TEST_F(BancoTeste, CnpjViraNomeDeArquivoSoCom14Digitos) {
  inicializar_instalacao();
  // Covers 13 and 15 digits, punctuation, a path that climbs out of the folder, a letter at the
  // end, an inner space, and fourteen full-width digits that look right but are not ASCII. The
  // value becomes part of a path, so each entry point has to refuse it.
  const char* ruins[] = {"", "123", "1111111100011", "111111110001111", "11.111.111/0001-11",
                         "../../../tmp/x1", "1111111100011a", "11111111000 11", "１１１１１１１１０００１１１"};
  for (const char* c : ruins) {
    SCOPED_TRACE(c);
    EXPECT_THROW(caminho_banco_empresa(c), ValorInvalidoError);
    EXPECT_THROW(selecionar_empresa(c), ValorInvalidoError);
    EXPECT_THROW(registrar_empresas({DadosEmpresa{.cnpj = c, .razao_social = "X"}}), ValorInvalidoError);
  }
  EXPECT_EQ(sqlite(pasta() / "quelta_instalacao.db", "SELECT count(*) FROM empresas_instaladas"), "0");
  // The folder may exist, as long as no company file was created in it.
  EXPECT_FALSE(fs::exists(pasta() / "empresas") && !fs::is_empty(pasta() / "empresas"));
  EXPECT_EQ(caminho_banco_empresa(CNPJ_A), pasta() / "empresas" / (CNPJ_A + ".db"));
  // O CNPJ alfanumérico, na forma gravada (maiúsculas, sem pontuação), dá nome ao arquivo.
  EXPECT_THROW(caminho_banco_empresa("12abc34501de35"), ValorInvalidoError);
  // Right length and case, but the last two positions must be digits: DE35 passes and DEAB does
  // not.
  EXPECT_THROW(caminho_banco_empresa("12ABC34501DEAB"), ValorInvalidoError);
  auto alfa = registrar_empresas({DadosEmpresa{.cnpj = "12ABC34501DE35", .razao_social = "Alfa"}});
  EXPECT_EQ(alfa[0].texto("arquivo_banco"), "12ABC34501DE35.db");
  EXPECT_TRUE(fs::exists(pasta() / "empresas" / "12ABC34501DE35.db"));
  EXPECT_EQ(empresa_ativa_cnpj(), "12ABC34501DE35");
}

TEST_F(BancoTeste, CadastroDeEmpresasComBancoPadraoAtivo) {
  inicializar_instalacao();
  // Both companies go in one call while only the legacy database is active, so there is no company
  // to return to afterwards.
  auto indice = registrar_empresas({
      {.cnpj = CNPJ_A, .razao_social = "Alfa", .nome_fantasia = "A", .inscricao_estadual = "123"},
      {.cnpj = CNPJ_B, .razao_social = "Beta"},
  });
  ASSERT_EQ(indice.size(), 2u);
  EXPECT_EQ(indice[0].texto("arquivo_banco"), CNPJ_A + ".db");
  EXPECT_EQ(indice[1].texto("razao_social"), "Beta");  // legível depois da sessão fechada
  EXPECT_EQ(empresa_ativa_cnpj(), CNPJ_B);              // fica a do último item
  const fs::path fa = pasta() / "empresas" / (CNPJ_A + ".db");
  // ifnull replaces only NULL, so the dash shows that a field left out of the item is stored as
  // NULL and not as empty text.
  EXPECT_EQ(sqlite(fa, "SELECT razao_social, nome_fantasia, cnpj, inscricao_estadual, "
                       "ifnull(inscricao_municipal, '-') FROM empresas"),
            "Alfa|A|" + CNPJ_A + "|123|-");
  // A company database gets the same initial products as the legacy one.
  EXPECT_EQ(sqlite(fa, "SELECT count(*) FROM produtos"), "6");
  EXPECT_EQ(tabelas(fa), esperadas(false));
  marcar_empresa_ativa("b");
  EXPECT_EQ(categorias(pasta() / "empresas" / (CNPJ_B + ".db")), "b");
}

TEST_F(BancoTeste, CadastroComEmpresaAtivaVoltaAEla) {
  inicializar_instalacao();
  registrar_empresas({{.cnpj = CNPJ_A, .razao_social = "Alfa"}});
  selecionar_empresa(CNPJ_A);
  // Empresa que já existe: nomes e ativo mudam, arquivo_banco não.
  const fs::path inst = pasta() / "quelta_instalacao.db";
  // A value that the module would not produce for this CNPJ, so an update that rewrote the column
  // would be noticed.
  sqlite(inst, "UPDATE empresas_instaladas SET arquivo_banco = 'mantido.db'");
  registrar_empresas({{.cnpj = CNPJ_B, .razao_social = "Beta"},
                      {.cnpj = CNPJ_A, .razao_social = "Alfa Nova", .ativo = false}});
  // Registering opens other databases along the way, but the company active before the call is
  // active again at the end.
  EXPECT_EQ(empresa_ativa_cnpj(), CNPJ_A);
  marcar_empresa_ativa("a");
  // The row lands in the file named after the CNPJ, even though the index now says 'mantido.db'.
  EXPECT_EQ(categorias(pasta() / "empresas" / (CNPJ_A + ".db")), "a");
  EXPECT_EQ(sqlite(inst, "SELECT razao_social, arquivo_banco, ativo FROM empresas_instaladas WHERE cnpj = '" +
                             CNPJ_A + "'"),
            "Alfa Nova|mantido.db|0");
  // Inativa: fora da lista, mas a linha e o arquivo ficam.
  auto lista = listar_empresas();
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0].texto("cnpj"), CNPJ_B);
  EXPECT_TRUE(fs::exists(pasta() / "empresas" / (CNPJ_A + ".db")));
}

TEST_F(BancoTeste, PartidaEscolheAPrimeiraPorRazaoSocial) {
  inicializar_instalacao();
  // The names are arranged so that the rules differ: registration or CNPJ order would pick A, the
  // last item would be C, and only the order by name gives B.
  registrar_empresas({{.cnpj = CNPJ_A, .razao_social = "Zeta"},
                      {.cnpj = CNPJ_B, .razao_social = "Alfa"},
                      {.cnpj = CNPJ_C, .razao_social = "Beta"}});
  // Closing forgets the active company, so the choice below comes from the new start.
  encerrar();
  inicializar_instalacao();
  EXPECT_EQ(empresa_ativa_cnpj(), CNPJ_B);
}

TEST_F(BancoTeste, ItemSemRazaoSocialNaoGravaNada) {
  inicializar_instalacao();
  // A name made of one space counts as missing. The faulty item comes second, so the valid first
  // one shows that the list is accepted or refused as a whole.
  EXPECT_THROW(registrar_empresas({{.cnpj = CNPJ_A, .razao_social = "Alfa"}, {.cnpj = CNPJ_B, .razao_social = " "}}),
               ValorInvalidoError);
  EXPECT_EQ(sqlite(pasta() / "quelta_instalacao.db", "SELECT count(*) FROM empresas_instaladas"), "0");
  EXPECT_FALSE(empresa_ativa_cnpj());
}

// Falha no meio do cadastro (o banco da segunda empresa não abre): a empresa ativa de antes
// volta, tanto uma empresa quanto o banco padrão legado.
TEST_F(BancoTeste, FalhaNoMeioDoCadastroDevolveAEmpresaAnterior) {
  inicializar_instalacao();
  // SQLite cannot open a directory as a database, which gives a failure that does not depend on
  // permissions or timing.
  fs::create_directories(pasta() / "empresas" / (CNPJ_C + ".db"));  // uma pasta no lugar do arquivo
  std::vector<DadosEmpresa> itens{{.cnpj = CNPJ_B, .razao_social = "Beta"},
                                  {.cnpj = CNPJ_C, .razao_social = "Gama"}};
  EXPECT_ANY_THROW(registrar_empresas(itens));
  // No CNPJ means the legacy database, and the write that follows proves that it is usable, not
  // merely reported.
  EXPECT_FALSE(empresa_ativa_cnpj());
  marcar_empresa_ativa("legado");
  EXPECT_EQ(categorias(pasta() / "quelta_pdv.db"), "legado");

  registrar_empresas({{.cnpj = CNPJ_A, .razao_social = "Alfa"}});
  ASSERT_EQ(empresa_ativa_cnpj(), CNPJ_A);
  // Same failing list, now starting from a company: the return has to lead to A and not to the
  // legacy database.
  EXPECT_ANY_THROW(registrar_empresas(itens));
  EXPECT_EQ(empresa_ativa_cnpj(), CNPJ_A);
  marcar_empresa_ativa("a");
  EXPECT_EQ(categorias(pasta() / "empresas" / (CNPJ_A + ".db")), "a");
}

// A empresa nova só é publicada depois de esquema e semeadura; quem já tinha sessão aberta
// termina no arquivo onde começou.
TEST_F(BancoTeste, TrocaPublicaPoolECnpjJuntosESoNoSucesso) {
  inicializar_instalacao();
  registrar_empresas({{.cnpj = CNPJ_A, .razao_social = "Alfa"}, {.cnpj = CNPJ_B, .razao_social = "Beta"}});
  selecionar_empresa(CNPJ_A);

  std::vector<std::string> vistos;
  // Registered only after both companies exist, so vistos records just the switches made from here
  // on.
  registrar_semeador("teste", [&vistos](Sessao& s) {
    // Roda com o banco novo ainda não publicado.
    vistos.push_back(empresa_ativa_cnpj().value_or("-"));
    if (s.consulta("categorias").contem({"nome"}, "falhar").existe()) throw FalhaExternaError("semeador");
  });
  // Written straight into B's file, without switching to it. The seeder finds this row when B is
  // opened and throws.
  sqlite(pasta() / "empresas" / (CNPJ_B + ".db"), "INSERT INTO categorias (uuid, criado_em, alterado_em, "
         "pendente_sincronizacao, row_version, nome, ativo) VALUES ('f', '2020-01-01 00:00:00.000000', "
         "'2020-01-01 00:00:00.000000', 1, 1, 'falhar', 1)");
  EXPECT_THROW(selecionar_empresa(CNPJ_B), FalhaExternaError);
  EXPECT_EQ(empresa_ativa_cnpj(), CNPJ_A);
  // A single entry equal to A: the seeder ran once for the failed switch, and A was still the
  // published company while it did.
  ASSERT_EQ(vistos, std::vector<std::string>{CNPJ_A});
  marcar_empresa_ativa("a1");
  EXPECT_EQ(categorias(pasta() / "empresas" / (CNPJ_A + ".db")), "a1");

  // Removes the row that triggers the failure, so the next switch to B can complete.
  sqlite(pasta() / "empresas" / (CNPJ_B + ".db"), "DELETE FROM categorias");
  // Opened before the switch and used after it. It has to stay tied to A's file, or a2 would end
  // up in B.
  Sessao aberta = nova_sessao();  // em A
  selecionar_empresa(CNPJ_B);
  EXPECT_EQ(empresa_ativa_cnpj(), CNPJ_B);
  aberta.novo("categorias").definir("nome", "a2");
  aberta.commit();
  marcar_empresa_ativa("b");
  EXPECT_EQ(categorias(pasta() / "empresas" / (CNPJ_A + ".db")), "a1,a2");
  EXPECT_EQ(categorias(pasta() / "empresas" / (CNPJ_B + ".db")), "b");
}

TEST_F(BancoTeste, SessoesSemBancoESemInstalacao) {
  // Nothing has been initialised in this test, so neither kind of session has a database to use.
  EXPECT_THROW(nova_sessao(), ErroInterno);
  EXPECT_THROW(nova_sessao_global(), ErroInterno);
  // Ferramenta que abre um arquivo só: ele recebe todas as tabelas e serve também à instalação.
  const fs::path f = raiz / "unico.db";
  inicializar(f);
  // Unlike esperadas, this joins global and company tables, since a file opened on its own has to
  // hold both.
  std::set<std::string> todas;
  for (const auto& t : modelos::catalogo()) todas.insert(t.nome);
  std::string lista;
  for (const auto& n : todas) lista += (lista.empty() ? "" : ",") + n;
  EXPECT_EQ(tabelas(f), lista);
  Sessao g = nova_sessao_global();
  Registro u = g.novo("usuarios");
  u.definir("nome", "Admin");
  u.definir("login", "admin");
  g.commit();
  // Only nome and login were set; the model supplied primeiro_acesso as 1, and senha_hash prints
  // as nothing between the bars.
  EXPECT_EQ(sqlite(f, "SELECT login, senha_hash, primeiro_acesso FROM usuarios"), "admin||1");
}

TEST_F(BancoTeste, PastaDeDadosDoLocalAppDataOuDaCasa) {
  // Asking for the path also creates the folder, as the next line checks.
  EXPECT_EQ(diretorio_dados(), raiz / "QueltaPDV");
  EXPECT_TRUE(fs::is_directory(raiz / "QueltaPDV"));
  fs::remove_all(raiz / "QueltaPDV");
  // Its parent was just removed, so the whole chain of folders has to be created again.
  EXPECT_TRUE(fs::is_directory(diretorio_empresas()));  // recriada com as que faltam
  // An empty variable counts as absent, and the lookup falls back to HOME.
  setenv("LOCALAPPDATA", "", 1);
  // Copied into a string, because the pointer from getenv may stop being valid once setenv changes
  // the same variable.
  std::string casa = getenv("HOME");
  setenv("HOME", raiz.c_str(), 1);
  EXPECT_EQ(diretorio_dados(), raiz / "QueltaPDV");
  // The environment belongs to the whole process, so both variables are put back for the tests
  // that follow.
  setenv("HOME", casa.c_str(), 1);
  setenv("LOCALAPPDATA", raiz.c_str(), 1);
}

}  // namespace
