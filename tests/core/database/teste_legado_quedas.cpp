// A migração da instalação antiga diante de uma queda em cada etapa, de um ponto de venda
// gravando vendas no arquivo antigo e de duas partidas ao mesmo tempo.
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "core/database/database.hpp"
#include "tests/core/database/apoio_legado.hpp"

using namespace quelta;
using namespace quelta::database;
namespace fs = std::filesystem;

namespace {

using apoio_legado::CNPJ;

class LegadoQuedas : public apoio_legado::Legado {
 protected:
  // O fim de toda migração: o arquivo antigo virou .bak, o banco da empresa tem cada linha de
  // cada tabela antiga, as contas vieram com os mesmos valores, a restrita continua no grupo 2 e
  // não sobra diário nem temporário.
  void conferir_migrada(const std::string& retrato_antigo) {
    EXPECT_FALSE(fs::exists(legado()));
    EXPECT_TRUE(fs::exists(pasta() / "quelta_pdv.db.bak"));
    EXPECT_FALSE(fs::exists(diario()));
    EXPECT_FALSE(fs::exists(pasta() / "empresas" / (CNPJ + ".db.migrando")));
    EXPECT_EQ(sqlite(banco_empresa(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(retrato(banco_empresa()), retrato_antigo);
    EXPECT_EQ(sqlite(instalacao(), CONSULTA_USUARIOS), usuarios_antigos);
    EXPECT_EQ(sqlite(instalacao(), "SELECT cnpj FROM empresas_instaladas"), CNPJ);
    EXPECT_EQ(sqlite(banco_empresa(), "SELECT usuario_id || '>' || grupo_permissao_id FROM permissoes_usuario_empresa"),
              "42>2");
    EXPECT_EQ(empresa_ativa_cnpj(), CNPJ);
    EXPECT_EQ(grupo_da_restrita(), "2");
  }
};

// Morto depois de cada etapa, o processo deixa tudo num estado em que a conta restrita não tem
// acesso total, e a partida seguinte termina a migração com todas as linhas e vínculos.
TEST_F(LegadoQuedas, QuedaEmCadaEtapaERetomada) {
  for (const char* etapa : {"diario", "indice", "copia", "vinculos", "renomeacao", "bak", "atualizacao"}) {
    SCOPED_TRACE(etapa);
    encerrar();
    fs::remove_all(pasta());
    criar_legado(CNPJ);
    const std::string antes = retrato(legado());

    ASSERT_EQ(partida_filha(etapa), 86);
    // No meio do caminho: o banco da empresa, se já está no nome final, já tem o vínculo; a
    // conta restrita nunca fica com acesso total.
    if (fs::exists(banco_empresa())) {
      EXPECT_EQ(sqlite(banco_empresa(), "SELECT grupo_permissao_id FROM permissoes_usuario_empresa "
                                        "WHERE usuario_id = 42"),
                "2");
    }
    EXPECT_FALSE(fs::exists(legado()) && fs::exists(pasta() / "quelta_pdv.db.bak"));

    inicializar_instalacao();
    conferir_migrada(antes);
  }
}

// Caiu depois do ponto sem volta e, na partida seguinte, o ponto de venda está com o arquivo
// antigo: a partida para com uma mensagem clara em vez de abrir um banco vazio para a empresa já
// indexada; com o ponto de venda fechado, a próxima termina.
TEST_F(LegadoQuedas, RetomadaComOPontoDeVendaAbertoParaSemBancoVazio) {
  criar_legado(CNPJ);
  const std::string antes = retrato(legado());
  ASSERT_EQ(partida_filha("indice"), 86);
  const fs::path comecou = raiz / "comecou";
  auto dono = std::async(std::launch::async, [&] {
    return apoio::executar("sqlite3 " + apoio::aspas_shell(legado().string()) +
                           " 'PRAGMA journal_mode=WAL' 'SELECT count(*) FROM vendas_pdv' '.shell touch " +
                           comecou.string() + "' '.shell sleep 2' 2>&1");
  });
  for (int i = 0; i < 3000 && !fs::exists(comecou); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(fs::exists(comecou));
  detail::definir_espera_banco_ms(300);
  try {
    inicializar_instalacao();
    ADD_FAILURE() << "a partida devia parar";
  } catch (const FalhaExternaError& e) {
    EXPECT_NE(std::string(e.what()).find("aberto por outro programa"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(banco_empresa()));
  EXPECT_TRUE(fs::exists(diario()));
  dono.get();
  detail::definir_espera_banco_ms(30000);
  encerrar();
  inicializar_instalacao();
  conferir_migrada(antes);
}

// Linhas que ficaram só no WAL de um processo morto sem checkpoint chegam ao banco da empresa.
TEST_F(LegadoQuedas, LinhasNoWalDeUmProcessoMortoVemJunto) {
  criar_legado(CNPJ);
  pid_t pid = fork();
  if (pid == 0) {
    auto pool = Pool::abrir(legado());
    Sessao s(pool);
    s.executar("INSERT INTO vendas_pdv (id, total) VALUES (1001, 9.5), (1002, 7)");
    s.commit();
    _exit(0);  // sem fechar: o WAL fica com as duas vendas
  }
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_GT(fs::file_size(pasta() / "quelta_pdv.db-wal"), 0u);
  inicializar_instalacao();
  EXPECT_EQ(sqlite(banco_empresa(), "SELECT count(*), sum(total) FROM vendas_pdv WHERE id > 1000"), "2|16.5");
  EXPECT_FALSE(fs::exists(legado().string() + "-wal"));
}

// O ponto de venda gravando vendas (venda e movimento de estoque numa transação) durante a
// partida. Ou a migração espera (o arquivo antigo fica como está e continua servindo), ou leva
// tudo: em qualquer caso nenhuma venda confirmada se perde e o banco está íntegro.
TEST_F(LegadoQuedas, PontoDeVendaGravandoDuranteAMigracao) {
  criar_legado(CNPJ, 10);
  std::ostringstream script;
  script << ".timeout 30000\n";
  for (int i = 1; i <= 300; ++i) {
    const int id = 100 + i;
    script << "BEGIN IMMEDIATE; INSERT INTO vendas_pdv (id, total) VALUES (" << id << ", " << i << ".25); "
           << "INSERT INTO movimentacoes_estoque (produto_id, tipo, quantidade, estoque_apos, venda_id, uuid, criado_em, "
           << "alterado_em) VALUES (1, 'SAIDA', 1, 0, " << id << ", 'pdv-" << id << "', datetime('now'), "
           << "datetime('now')); COMMIT; SELECT 'ok " << id << "';\n";
    if (i == 5) script << ".shell touch " << apoio::aspas_shell((raiz / "comecou").string()) << "\n";
    // O escritor dura mais que a espera da partida pelo arquivo: a migração acontece enquanto ele grava.
    if (i % 10 == 0) script << ".shell sleep 0.1\n";
  }
  const fs::path arquivo = raiz / "pdv.sql";
  std::ofstream(arquivo) << script.str();
  auto escritor = std::async(std::launch::async, [&] {
    return apoio::executar("sqlite3 " + apoio::aspas_shell(legado().string()) + " < " +
                           apoio::aspas_shell(arquivo.string()) + " 2>&1");
  });
  // Espera as primeiras vendas confirmadas (o próprio escritor avisa).
  for (int i = 0; i < 3000 && !fs::exists(raiz / "comecou"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(fs::exists(raiz / "comecou"));

  inicializar_instalacao();
  const bool migrou = !fs::exists(legado());
  const std::string saida = escritor.get();
  std::set<std::string> confirmadas;
  std::istringstream linhas(saida);
  for (std::string l; std::getline(linhas, l);)
    if (l.rfind("ok ", 0) == 0) confirmadas.insert(l.substr(3));
  EXPECT_FALSE(confirmadas.empty()) << saida;

  if (!migrou) {
    // Adiada sem tocar em nada: nem índice, nem contas, nem diário, nem banco da empresa.
    EXPECT_FALSE(empresa_ativa_cnpj());
    EXPECT_EQ(sqlite(instalacao(), "SELECT count(*) FROM empresas_instaladas"), "0");
    EXPECT_FALSE(fs::exists(diario()));
    EXPECT_FALSE(fs::exists(pasta() / "empresas" / (CNPJ + ".db")));
    EXPECT_EQ(sqlite(legado(), "PRAGMA integrity_check"), "ok");
    encerrar();
    inicializar_instalacao();  // o ponto de venda fechou: agora migra
  }
  const fs::path banco = banco_empresa();
  EXPECT_EQ(sqlite(banco, "PRAGMA integrity_check"), "ok");
  std::string ids = sqlite(banco, "SELECT v.id FROM vendas_pdv v JOIN movimentacoes_estoque m ON m.venda_id = v.id "
                                  "WHERE v.id > 100 ORDER BY v.id");
  std::set<std::string> no_banco;
  std::istringstream l2(ids);
  for (std::string l; std::getline(l2, l);) no_banco.insert(l);
  for (const std::string& id : confirmadas) EXPECT_TRUE(no_banco.count(id)) << "venda " << id;
  EXPECT_EQ(sqlite(banco, "SELECT count(*) FROM vendas_pdv v WHERE NOT EXISTS "
                          "(SELECT 1 FROM movimentacoes_estoque m WHERE m.venda_id = v.id)"),
            "0");
}

// Duas partidas ao mesmo tempo sobre o mesmo arquivo antigo: as duas sobem e a migração é feita
// uma vez, inteira.
TEST_F(LegadoQuedas, DuasPartidasAoMesmoTempo) {
  criar_legado(CNPJ, 2000);
  const std::string antes = retrato(legado());
  const pid_t a = iniciar_filha();
  const pid_t b = iniciar_filha();
  EXPECT_EQ(esperar_filha(a), 0);
  EXPECT_EQ(esperar_filha(b), 0);
  EXPECT_FALSE(fs::exists(pasta() / "quelta_pdv.db.bak.2"));
  EXPECT_FALSE(fs::exists(pasta() / "empresas" / (CNPJ + ".db.anterior")));
  inicializar_instalacao();
  conferir_migrada(antes);
}

}  // namespace
