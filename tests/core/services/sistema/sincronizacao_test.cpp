// Sincronização contra um PostgreSQL de verdade, subido pelo próprio teste (TLS com autoridade de
// teste): dois terminais, cada um o seu arquivo, trocam linhas pelo mesmo servidor nos dois
// sentidos; conflito pela versão, gêmeos pela chave natural, mudança feita offline e enviada
// tarde, linha recusada que não trava as outras, marcas que não apagam mudança feita no meio.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "core/database/conexao.hpp"
#include "core/database/database.hpp"
#include "core/services/sistema/sincronizacao_service.hpp"
#include "tests/apoio/pasta_dados.hpp"
#include "tests/apoio/postgres.hpp"

using namespace quelta;
namespace fs = std::filesystem;

namespace {

// Produtos de exemplo que todo banco novo recebe na semeadura.
constexpr int SEMEADOS = 6;

apoio::PostgresTeste& servidor() {
  static apoio::PostgresTeste pg;  // um aglomerado por programa de teste; cada teste, o seu banco
  return pg;
}

struct Terminal {
  fs::path arquivo;
  std::shared_ptr<database::Pool> pool;
  database::Sessao sessao() { return database::Sessao(pool); }
  std::string sql(const std::string& comando) { return apoio::sqlite(arquivo, comando); }
};

class Sincronizacao : public apoio::PastaDados {
 protected:
  Sincronizacao() : apoio::PastaDados("quelta_sinc_") {}
  void SetUp() override {
    apoio::PastaDados::SetUp();
    auto& pg = servidor();
    static int n = 0;
    banco = "central_" + std::to_string(++n);
    pg.criar_banco(banco);
    ::setenv("PGSSLROOTCERT", pg.raiz_ca().c_str(), 1);
  }
  Terminal terminal(const std::string& nome, const std::string& senha = "") {
    Terminal t{raiz / (nome + ".db"), nullptr};
    database::inicializar(t.arquivo);
    t.pool = database::Pool::abrir(t.arquivo);
    auto s = t.sessao();
    auto c = s.novo("configuracoes_sincronizacao");
    c.definir("ativo", true);
    c.definir("host", "localhost");
    c.definir("porta", int64_t{servidor().porta()});
    c.definir("banco", banco);
    c.definir("usuario", "postgres");
    c.definir("senha", senha.empty() ? servidor().senha() : senha);
    c.definir("dispositivo", nome);
    s.commit();
    return t;
  }
  static void produto(Terminal& t, const std::string& barras, const std::string& descricao,
                      int64_t categoria = 0) {
    auto s = t.sessao();
    auto p = s.novo("produtos");
    p.definir("codigo_barras", barras);
    p.definir("descricao", descricao);
    p.definir("preco", Decimal::de_texto("4.50"));
    if (categoria) p.definir("categoria_id", categoria);
    s.commit();
  }
  static Json rodar(Terminal& t) {
    auto s = t.sessao();
    return sistema::sincronizar(s);
  }
  std::string central(const std::string& sql) { return servidor().psql(banco, sql); }
  std::string banco;
};

std::string falha_de(const std::function<void()>& f) {
  try {
    f();
  } catch (const sistema::SincronizacaoError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST_F(Sincronizacao, DoisTerminaisTrocamLinhasNosDoisSentidosComChavesTraduzidas) {
  Terminal a = terminal("caixa1"), b = terminal("caixa2");
  // Em b a categoria nasce depois de outra, para que o id local dela seja diferente do de a.
  b.sql("INSERT INTO categorias (uuid, criado_em, alterado_em, pendente_sincronizacao, row_version, nome, ativo)"
        " VALUES ('00000000-0000-4000-8000-000000000001', '2026-01-01 00:00:00.000000',"
        " '2026-01-01 00:00:00.000000', 1, 1, 'Limpeza', 1)");
  int64_t cat = 0;
  {
    auto s = a.sessao();
    auto c = s.novo("categorias");
    c.definir("nome", "Laticínios");
    s.commit();
    cat = c.id();
  }
  produto(a, "7891000100103", "Leite integral", cat);
  produto(b, "7896004000015", "Detergente");

  Json ra = rodar(a);
  // Categoria, produto e os produtos de exemplo semeados.
  EXPECT_EQ(ra["enviados"], 2 + SEMEADOS);
  Json rb = rodar(b);
  Json ra2 = rodar(a);
  EXPECT_EQ(ra2["restam_pendentes"], 0);
  EXPECT_EQ(rb["restam_pendentes"], 0);

  for (Terminal* t : {&a, &b}) {
    EXPECT_EQ(t->sql("SELECT group_concat(descricao, ',') FROM (SELECT descricao FROM produtos"
                     " WHERE codigo_barras IN ('7891000100103', '7896004000015') ORDER BY descricao)"),
              "Detergente,Leite integral");
    // A chave estrangeira aponta para a categoria local de mesmo uuid, qualquer que seja o id.
    EXPECT_EQ(t->sql("SELECT c.nome FROM produtos p JOIN categorias c ON c.id = p.categoria_id"
                     " WHERE p.codigo_barras = '7891000100103'"),
              "Laticínios");
    EXPECT_EQ(t->sql("SELECT count(*) FROM produtos WHERE pendente_sincronizacao = 1"), "0");
  }
  // Os produtos de exemplo, semeados com uuids diferentes em cada terminal, se encontram pelo
  // código de barras: o servidor fica com uma cópia de cada.
  EXPECT_EQ(central("SELECT count(*) FROM produtos"), std::to_string(2 + SEMEADOS));
  EXPECT_EQ(central("SELECT dispositivo_origem FROM produtos WHERE codigo_barras = '7891000100103'"), "caixa1");
  EXPECT_EQ(central("SELECT c.nome FROM produtos p JOIN categorias c ON c.id = p.categoria_id"
                    " WHERE p.codigo_barras = '7891000100103'"), "Laticínios");
  EXPECT_EQ(a.sql("SELECT preco FROM produtos WHERE codigo_barras = '7896004000015'"), "4.5");
  // A rodada limpa deixa o cursor e nenhum erro.
  auto s = b.sessao();
  Json e = sistema::estado_sincronizacao(s);
  EXPECT_EQ(e["ultimo_erro"], "");
  EXPECT_NE(e["ultima_sincronizacao"], "");
  EXPECT_EQ(e["pendentes"], 0);
}

TEST_F(Sincronizacao, GemeosPelaChaveNaturalEConflitoPelaVersao) {
  struct Caso {
    int versao_a, versao_b;     // mudanças offline em cada terminal antes da primeira rodada
    const char* descricao_final;
  };
  const Caso casos[] = {
      {3, 1, "de a"},  // a mais nova atualiza a linha do servidor
      {1, 1, "de b"},  // versões iguais: o servidor (que recebeu b primeiro) prevalece
      {1, 2, "de b"},
  };
  int k = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(k);
    Terminal a = terminal("a" + std::to_string(k)), b = terminal("b" + std::to_string(k));
    ++k;
    produto(a, "789000000001" + std::to_string(k), "de a");
    produto(b, "789000000001" + std::to_string(k), "de b");
    const std::string deste = " WHERE codigo_barras = '789000000001" + std::to_string(k) + "'";
    a.sql("UPDATE produtos SET row_version = " + std::to_string(c.versao_a) + deste);
    b.sql("UPDATE produtos SET row_version = " + std::to_string(c.versao_b) + deste);
    rodar(b);
    rodar(a);  // acha o gêmeo pelo código de barras e adota o uuid dele
    rodar(b);
    EXPECT_EQ(a.sql("SELECT uuid FROM produtos" + deste), b.sql("SELECT uuid FROM produtos" + deste));
    EXPECT_EQ(central("SELECT count(*) FROM produtos WHERE codigo_barras = '789000000001" + std::to_string(k) + "'"), "1");
    EXPECT_EQ(a.sql("SELECT descricao FROM produtos" + deste), c.descricao_final);
    EXPECT_EQ(b.sql("SELECT descricao FROM produtos" + deste), c.descricao_final);
    EXPECT_EQ(a.sql("SELECT count(*) FROM produtos WHERE pendente_sincronizacao = 1"), "0");
  }
}

TEST_F(Sincronizacao, MudancaOfflineEnviadaTardeChegaAoOutroTerminal) {
  Terminal a = terminal("a"), b = terminal("b");
  produto(a, "7890000000020", "Arroz");
  rodar(a);
  rodar(b);
  rodar(b);  // o cursor de b agora está depois de tudo
  // Mudança feita offline horas atrás: o relógio local dela é antigo, mas o servidor carimba a
  // chegada com o próprio relógio, então o cursor de b não passa por cima dela.
  a.sql("UPDATE produtos SET descricao = 'Arroz 5 kg', row_version = 2, pendente_sincronizacao = 1,"
        " alterado_em = '2020-01-01 00:00:00.000000' WHERE codigo_barras = '7890000000020'");
  Json ra = rodar(a);
  EXPECT_EQ(ra["enviados"], 1);
  Json rb = rodar(b);
  EXPECT_EQ(rb["recebidos"], 1);
  EXPECT_EQ(b.sql("SELECT descricao || ' v' || row_version || ' p' || pendente_sincronizacao FROM produtos"
                  " WHERE codigo_barras = '7890000000020'"),
            "Arroz 5 kg v2 p0");
}

// O lote vai ao servidor pelo COPY: tabulação, quebra de linha e barra invertida num texto não
// podem virar outra coluna ou outra linha. E quem enviou não recebe de volta o que acabou de
// gravar, mas a sua cópia fica igual à do servidor (carimbo da chegada e origem incluídos).
TEST_F(Sincronizacao, TextoComControlesAtravessaOCopyEQuemEnviouFicaIgualAoServidor) {
  Terminal a = terminal("a"), b = terminal("b");
  const std::string descricao = "Caixa\t12 \\N unid.\nlinha 2\r";
  produto(a, "7890000000050", descricao);
  Json ra = rodar(a);
  EXPECT_EQ(ra["recebidos"], 0);
  EXPECT_EQ(ra["restam_pendentes"], 0);
  EXPECT_EQ(central("SELECT descricao = E'Caixa\\t12 \\\\N unid.\\nlinha 2\\r' FROM produtos"
                    " WHERE codigo_barras = '7890000000050'"),
            "t");
  const std::string consulta = " FROM produtos WHERE codigo_barras = '7890000000050'";
  EXPECT_EQ(a.sql("SELECT alterado_em || ' ' || dispositivo_origem" + consulta),
            central("SELECT to_char(alterado_em AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.US') || ' ' ||"
                    " dispositivo_origem" + consulta));
  rodar(b);
  EXPECT_EQ(b.sql("SELECT hex(descricao)" + consulta), a.sql("SELECT hex(descricao)" + consulta));
  EXPECT_EQ(rodar(a)["recebidos"], 0);
}

TEST_F(Sincronizacao, LinhaRecusadaFicaPendenteComMotivoEAsOutrasSeguem) {
  Terminal a = terminal("a"), b = terminal("b");
  produto(a, "7890000000031", "Feijão");
  produto(a, "7890000000032", "Café");
  // O ponto de venda gravou direto no arquivo uma descrição maior que a coluna (o SQLite aceita,
  // o servidor recusa).
  a.sql("UPDATE produtos SET descricao = printf('%.300c', 'x') WHERE codigo_barras = '7890000000031'");
  Json r = rodar(a);
  EXPECT_EQ(r["enviados"], 1 + SEMEADOS);  // o café e os exemplos
  EXPECT_EQ(r["restam_pendentes"], 1);
  EXPECT_EQ(a.sql("SELECT codigo_barras FROM produtos WHERE pendente_sincronizacao = 1"), "7890000000031");
  auto s = a.sessao();
  std::string erro = sistema::estado_sincronizacao(s)["ultimo_erro"];
  EXPECT_NE(erro.find("recusada"), std::string::npos) << erro;
  EXPECT_NE(erro.find("produtos"), std::string::npos) << erro;
  rodar(b);
  EXPECT_EQ(b.sql("SELECT descricao FROM produtos WHERE codigo_barras LIKE '789000000003%'"), "Café");
  // Corrigida a linha, ela vai na rodada seguinte e o erro some.
  a.sql("UPDATE produtos SET descricao = 'Feijão', row_version = row_version + 1 WHERE codigo_barras = '7890000000031'");
  rodar(a);
  rodar(b);
  EXPECT_EQ(b.sql("SELECT count(*) FROM produtos WHERE codigo_barras LIKE '789000000003%'"), "2");
  auto s2 = a.sessao();
  EXPECT_EQ(sistema::estado_sincronizacao(s2)["ultimo_erro"], "");
}

TEST_F(Sincronizacao, MarcaDeEnviadoNaoApagaMudancaFeitaDuranteARodada) {
  Terminal a = terminal("a");
  produto(a, "7890000000040", "Sal");
  auto s = a.sessao();
  bool mudou = false;
  sistema::sincronizar(s, [&](const std::string& fase, const std::string& tabela, int64_t) {
    if (fase == "envio" && tabela == "produtos" && !mudou) {
      // O ponto de venda muda a linha depois de ela ter ido e antes da marca local.
      a.sql("UPDATE produtos SET descricao = 'Sal grosso', row_version = row_version + 1"
            " WHERE codigo_barras = '7890000000040'");
      mudou = true;
    }
  });
  EXPECT_EQ(a.sql("SELECT descricao || ' v' || row_version || ' p' || pendente_sincronizacao FROM produtos"
                  " WHERE codigo_barras = '7890000000040'"),
            "Sal grosso v2 p1");
  rodar(a);
  EXPECT_EQ(central("SELECT descricao || ' v' || row_version FROM produtos WHERE codigo_barras = '7890000000040'"),
            "Sal grosso v2");
}

TEST_F(Sincronizacao, LotesDeQuinhentosPorTabelaPorRodada) {
  Terminal a = terminal("a");
  a.sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200)"
        " INSERT INTO categorias (uuid, criado_em, alterado_em, pendente_sincronizacao, row_version, nome, ativo)"
        " SELECT lower(hex(randomblob(4))) || '-0000-4000-8000-' || printf('%012d', i), '2026-01-01 00:00:00.000000',"
        " '2026-01-01 00:00:00.000000', 1, 1, 'c' || i, 1 FROM n");
  EXPECT_EQ(rodar(a)["restam_pendentes"], 700);
  EXPECT_EQ(rodar(a)["restam_pendentes"], 200);
  EXPECT_EQ(rodar(a)["restam_pendentes"], 0);
  EXPECT_EQ(central("SELECT count(*) FROM categorias WHERE nome LIKE 'c%'"), "1200");
}

TEST_F(Sincronizacao, FalhasDeConexaoTraduzidasESoAsDaRodadaFicamAnotadas) {
  Terminal a = terminal("a", "senha-errada");
  const std::string alvo = "localhost:" + std::to_string(servidor().porta());
  a.sql("UPDATE configuracoes_sincronizacao SET ultimo_erro = 'anterior'");
  auto s = a.sessao();
  EXPECT_EQ(falha_de([&] { sistema::sincronizar(s); }), "Usuário ou senha recusados pelo servidor " + alvo + ".");
  EXPECT_EQ(a.sql("SELECT ultimo_erro FROM configuracoes_sincronizacao"), "anterior");

  // Autoridade que não assinou o certificado do servidor: o TLS recusa (verify-full).
  apoio::PastaTemporaria outra("quelta_ca_");
  apoio::sqlite(outra.caminho() / "x.db", "SELECT 1");
  const std::string ca = (outra.caminho() / "ca.crt").string();
  ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=outra -keyout " +
                         (outra.caminho() / "ca.key").string() + " -out " + ca + " >/dev/null 2>&1").c_str()), 0);
  ::setenv("PGSSLROOTCERT", ca.c_str(), 1);
  a.sql("UPDATE configuracoes_sincronizacao SET senha = '" + servidor().senha() + "'");
  s.limpar();
  EXPECT_EQ(falha_de([&] { sistema::testar_sincronizacao(s); }),
            "Falha de SSL com " + alvo + ". Se o servidor não exige SSL, desmarque a opção.");
  ::setenv("PGSSLROOTCERT", servidor().raiz_ca().c_str(), 1);

  a.sql("UPDATE configuracoes_sincronizacao SET ativo = 0");
  s.limpar();
  EXPECT_EQ(falha_de([&] { sistema::sincronizar(s); }), "A sincronização está desativada nas configurações.");
  a.sql("DELETE FROM configuracoes_sincronizacao");
  s.limpar();
  EXPECT_EQ(falha_de([&] { sistema::testar_sincronizacao(s); }),
            "Sincronização não configurada. Preencha o servidor em Sistema → Configurações → Sincronização.");
  Json e = sistema::estado_sincronizacao(s);
  EXPECT_EQ(e["configurado"], false);
  EXPECT_EQ(e["intervalo_minutos"], 5);
  EXPECT_GT(e["pendentes"].get<int64_t>(), 0);
}

TEST_F(Sincronizacao, TesteCriaEsquemaEDevolveColunasQueFaltam) {
  Terminal a = terminal("a");
  auto s = a.sessao();
  Json r = sistema::testar_sincronizacao(s);
  EXPECT_EQ(r["mensagem"], "Conexão estabelecida e esquema conferido.");
  EXPECT_EQ(r["versao"].get<std::string>().rfind("PostgreSQL 1", 0), 0u);
  // Servidor de uma versão anterior, sem uma coluna: a próxima conexão a acrescenta.
  central("ALTER TABLE produtos DROP COLUMN marca");
  sistema::testar_sincronizacao(s);
  EXPECT_EQ(central("SELECT count(*) FROM information_schema.columns WHERE table_name = 'produtos' AND column_name = 'marca'"), "1");
  // As tabelas locais de cada máquina não vão para o servidor.
  EXPECT_EQ(central("SELECT count(*) FROM information_schema.tables WHERE table_name IN"
                    " ('configuracoes_sincronizacao', 'permissoes_usuario_empresa', 'configuracoes_impressora')"), "0");
}

TEST_F(Sincronizacao, FilhaPuladaNoRecebimentoVoltaNaRodadaSeguinte) {
  Terminal a = terminal("a"), b = terminal("b");
  // No servidor a filha tem id menor que a mãe: no recebimento ela chega antes e é pulada.
  a.sql("INSERT INTO categorias (uuid, criado_em, alterado_em, pendente_sincronizacao, row_version, nome, ativo) VALUES"
        " ('00000000-0000-4000-8000-00000000000f', '2026-01-01 00:00:00.000000', '2026-01-01 00:00:00.000000', 1, 1, 'Filha', 1),"
        " ('00000000-0000-4000-8000-00000000000a', '2026-01-01 00:00:00.000000', '2026-01-01 00:00:00.000000', 1, 1, 'Mãe', 1)");
  rodar(a);
  a.sql("UPDATE categorias SET categoria_pai_id = (SELECT id FROM categorias WHERE nome = 'Mãe'),"
        " row_version = 2, pendente_sincronizacao = 1 WHERE nome = 'Filha'");
  rodar(a);
  // Linhas antigas no servidor (fora da margem do cursor).
  central("ALTER TABLE categorias DISABLE TRIGGER USER; UPDATE categorias SET alterado_em = now() - interval '1 hour';"
          " ALTER TABLE categorias ENABLE TRIGGER USER");
  rodar(b);
  EXPECT_EQ(b.sql("SELECT count(*) FROM categorias WHERE nome = 'Filha'"), "0");
  rodar(b);
  EXPECT_EQ(b.sql("SELECT f.nome || '<' || m.nome FROM categorias f JOIN categorias m ON m.id = f.categoria_pai_id"),
            "Filha<Mãe");
}

TEST_F(Sincronizacao, ConexaoCaidaNoMeioAnotaOErroENadaSePerde) {
  Terminal a = terminal("a");
  produto(a, "7890000000050", "Óleo");
  auto s = a.sessao();
  const std::string falha = falha_de([&] {
    sistema::sincronizar(s, [&](const std::string& fase, const std::string& tabela, int64_t) {
      if (fase == "envio" && tabela == "produtos")
        central("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'quelta-retaguarda'");
    });
  });
  const std::string alvo = "localhost:" + std::to_string(servidor().porta());
  EXPECT_EQ(falha.rfind("Falha ao falar com " + alvo + ": ", 0), 0u) << falha;
  EXPECT_EQ(a.sql("SELECT ultimo_erro FROM configuracoes_sincronizacao"), falha.substr(0, 400));
  EXPECT_EQ(a.sql("SELECT count(*) FROM configuracoes_sincronizacao WHERE ultima_sincronizacao IS NULL"), "1");
  // O servidor desfez a transação: nada chegou lá e tudo continua pendente aqui.
  EXPECT_EQ(a.sql("SELECT pendente_sincronizacao FROM produtos WHERE codigo_barras = '7890000000050'"), "1");
  Json r = rodar(a);
  EXPECT_EQ(r["restam_pendentes"], 0);
  EXPECT_EQ(central("SELECT descricao FROM produtos WHERE codigo_barras = '7890000000050'"), "Óleo");
}

TEST(TraducaoSincronizacao, MensagensNaOrdemDasRegras) {
  struct Caso { const char* texto; const char* esperado; };
  const Caso casos[] = {
      {"FATAL:  password authentication failed for user \"x\"", "Usuário ou senha recusados pelo servidor h:5432."},
      {"FATAL:  role \"x\" does not exist", "Usuário ou senha recusados pelo servidor h:5432."},
      {"FATAL:  database \"loja\" does not exist", "O banco 'loja' não existe em h:5432."},
      {"could not connect to server: Connection refused", "Não foi possível conectar em h:5432. Verifique a internet, o endereço e se o servidor aceita conexões externas."},
      {"SSL error: certificate verify failed", "Falha de SSL com h:5432. Se o servidor não exige SSL, desmarque a opção."},
      {"ERROR: disk full", "Falha ao falar com h:5432: ERROR: disk full"},
  };
  for (const Caso& c : casos) EXPECT_EQ(sistema::traduzir_falha(c.texto, "h", 5432, "loja"), c.esperado) << c.texto;
  EXPECT_EQ(sistema::traduzir_falha(std::string(300, 'z'), "h", 1, "b").size(), std::string("Falha ao falar com h:1: ").size() + 200);
}
