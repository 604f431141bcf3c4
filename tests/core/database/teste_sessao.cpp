// Sessões: carimbo de alteração, mapa de identidade, inserção com padrões, escrita só do que
// mudou, leitura de decimais na escala e o motor de consultas.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "core/comum/erros.hpp"
#include "core/database/database.hpp"
#include "core/database/sessao.hpp"
#include "tests/core/database/apoio_banco.hpp"

using namespace quelta;
using namespace quelta::database;

namespace {

class SessaoTeste : public apoio_banco::PastaDados {
 protected:
  void SetUp() override {
    PastaDados::SetUp();
    arquivo = raiz / "empresa.db";
    inicializar(arquivo);
  }

  // Cria uma categoria e devolve o id.
  int64_t nova_categoria(const std::string& nome) {
    Sessao s = nova_sessao();
    Registro r = s.novo("categorias");
    r.definir("nome", nome);
    s.commit();
    return r.id();
  }

  Registro ler(int64_t id) {
    Sessao s = nova_sessao();
    return *s.obter("categorias", id);
  }

  std::filesystem::path arquivo;
};

void espera_relogio() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

TEST_F(SessaoTeste, InsercaoNasceComPadroesDaBase) {
  int64_t id = nova_categoria("Bebidas");
  Registro r = ler(id);
  EXPECT_EQ(r.inteiro("row_version"), 1);
  EXPECT_TRUE(r.booleano("pendente_sincronizacao"));
  EXPECT_TRUE(r.booleano("ativo"));
  EXPECT_EQ(r.texto("uuid").size(), 36u);
  ASSERT_TRUE(r.instante("criado_em") && r.instante("alterado_em"));
  EXPECT_EQ(*r.instante("criado_em"), *r.instante("alterado_em"));
  // Forma gravada: instante com seis casas, booleano 0/1.
  EXPECT_EQ(sqlite(arquivo, "SELECT length(criado_em), substr(criado_em, 11, 1), ativo, "
                            "pendente_sincronizacao FROM categorias"),
            "26| |1|1");
  // O instante lido volta à mesma forma gravada.
  EXPECT_EQ(r.instante("criado_em")->armazenado(), sqlite(arquivo, "SELECT criado_em FROM categorias"));
}

// Os casos do carimbo, cada um a partir de uma categoria recém-criada (versão 1, pendente).
struct CasoCarimbo {
  const char* nome;
  void (*mudar)(Sessao&, Registro&);
  int64_t versao;
  bool pendente;
  bool alterado_em_muda;
  const char* nome_final;
};

const CasoCarimbo CASOS_CARIMBO[] = {
    {"muda_um_campo", [](Sessao&, Registro& r) { r.definir("nome", "Outro"); }, 2, true, true, "Outro"},
    {"mesmos_valores",
     [](Sessao&, Registro& r) {
       for (const auto& c : r.tabela().colunas)
         if (c.nome != "id") r.definir(c.nome, Valor(r.valor(c.nome)));
     },
     1, true, false, "Bebidas"},
    {"muda_e_desfaz",
     [](Sessao&, Registro& r) {
       r.definir("nome", "Outro");
       r.definir("nome", "Bebidas");
     },
     1, true, false, "Bebidas"},
    {"muda_e_marca_sincronizado",
     [](Sessao&, Registro& r) {
       r.definir("nome", "Outro");
       r.definir("pendente_sincronizacao", false);
     },
     1, false, false, "Outro"},
    {"gravado_cedo_e_mudado_de_novo",
     [](Sessao& s, Registro& r) {
       r.definir("nome", "Primeiro");
       s.consulta("categorias").todos();  // a consulta grava antes
       espera_relogio();
       r.definir("nome", "Segundo");
     },
     3, true, true, "Segundo"},
};

TEST_F(SessaoTeste, CarimboDeAlteracao) {
  for (const CasoCarimbo& caso : CASOS_CARIMBO) {
    SCOPED_TRACE(caso.nome);
    int64_t id = nova_categoria("Bebidas");
    Registro antes = ler(id);
    espera_relogio();
    {
      Sessao s = nova_sessao();
      Registro r = *s.obter("categorias", id);
      caso.mudar(s, r);
      s.commit();
    }
    Registro depois = ler(id);
    EXPECT_EQ(depois.texto("nome"), caso.nome_final);
    EXPECT_EQ(depois.inteiro("row_version"), caso.versao);
    EXPECT_EQ(depois.booleano("pendente_sincronizacao"), caso.pendente);
    EXPECT_EQ(*depois.instante("criado_em"), *antes.instante("criado_em"));
    if (caso.alterado_em_muda)
      EXPECT_GT(*depois.instante("alterado_em"), *antes.instante("alterado_em"));
    else
      EXPECT_EQ(*depois.instante("alterado_em"), *antes.instante("alterado_em"));
  }
}

TEST_F(SessaoTeste, BandeiraJaFalsaNaoImpedeOCarimbo) {
  int64_t id = nova_categoria("Bebidas");
  {  // a sincronização limpa a bandeira com comando direto (sem carimbo)
    Sessao s = nova_sessao();
    EXPECT_EQ(s.executar("UPDATE categorias SET pendente_sincronizacao = 0 WHERE id = ?", {Valor(id)}), 1);
    s.commit();
  }
  EXPECT_EQ(ler(id).inteiro("row_version"), 1);
  {
    Sessao s = nova_sessao();
    Registro r = *s.obter("categorias", id);
    r.definir("nome", "Outro");
    r.definir("pendente_sincronizacao", false);  // já era false: não é mudança da bandeira
    s.commit();
  }
  Registro r = ler(id);
  EXPECT_EQ(r.inteiro("row_version"), 2);
  EXPECT_TRUE(r.booleano("pendente_sincronizacao"));
}

TEST_F(SessaoTeste, UpdateGravaSoAsColunasMudadas) {
  int64_t id = nova_categoria("Bebidas");
  Sessao s = nova_sessao();
  Registro r = *s.obter("categorias", id);
  // O outro programa muda a descrição depois da nossa leitura.
  sqlite(arquivo, "UPDATE categorias SET descricao = 'do PDV' WHERE id = " + std::to_string(id));
  r.definir("nome", "Nosso");
  s.commit();
  EXPECT_EQ(sqlite(arquivo, "SELECT nome, descricao, row_version FROM categorias WHERE id = " +
                                std::to_string(id)),
            "Nosso|do PDV|2");
}

TEST_F(SessaoTeste, MapaDeIdentidadeELeituraDepoisDeFechar) {
  int64_t id = nova_categoria("Bebidas");
  Registro fora = ler(id);
  Sessao s = nova_sessao();
  Registro a = *s.obter("categorias", id);
  a.definir("nome", "Mudado sem gravar");
  Registro b = s.consulta("categorias").onde("id", "=", Valor(id)).todos().at(0);
  EXPECT_TRUE(a == b);  // a mesma linha
  EXPECT_EQ(b.texto("nome"), "Mudado sem gravar");
  s.rollback();
  EXPECT_EQ(fora.texto("nome"), "Bebidas");  // lida numa sessão já fechada
  EXPECT_EQ(ler(id).texto("nome"), "Bebidas");
}

TEST_F(SessaoTeste, FecharSemCommitDesfaz) {
  {
    Sessao s = nova_sessao();
    s.novo("categorias").definir("nome", "Perdida");
    s.flush();
    EXPECT_TRUE(s.em_transacao());
  }
  EXPECT_EQ(sqlite(arquivo, "SELECT count(*) FROM categorias"), "0");
}

TEST_F(SessaoTeste, LeituraNaoPrendeEscritaDoOutroPrograma) {
  nova_categoria("Bebidas");
  Sessao s = nova_sessao();
  EXPECT_EQ(s.consulta("categorias").contar(), 1);
  EXPECT_FALSE(s.em_transacao());
  // Com a sessão aberta e já tendo lido, o outro programa escreve sem esperar.
  sqlite(arquivo, ".timeout 0\nINSERT INTO categorias (uuid, criado_em, alterado_em, "
                  "pendente_sincronizacao, row_version, nome, ativo) VALUES "
                  "('x', '2020-01-01 00:00:00.000000', '2020-01-01 00:00:00.000000', 1, 1, 'PDV', 1)");
  s.iniciar_escrita();
  EXPECT_TRUE(s.em_transacao());
}

TEST_F(SessaoTeste, InsercaoComNuloUsaOPadrao) {
  Sessao s = nova_sessao();
  Registro p = s.novo("produtos");
  p.definir("codigo_barras", "123");
  p.definir("descricao", "Teste");
  p.definir("preco", Decimal::de_texto("2.5"));
  p.definir("unidade", Valor(Nulo{}));  // nulo: vale o padrão "UN"
  s.commit();
  EXPECT_EQ(p.texto("unidade"), "UN");
  EXPECT_EQ(p.texto("codigo_enquadramento_ipi"), "999");
  EXPECT_EQ(sqlite(arquivo, "SELECT unidade, preco, typeof(preco), estoque, typeof(estoque), "
                            "codigo IS NULL, fator_conversao_tributavel FROM produtos WHERE codigo_barras = '123'"),
            "UN|2.5|real|0|integer|1|1");
}

TEST_F(SessaoTeste, DecimaisVoltamNaEscalaDaColuna) {
  // Valores como o outro programa grava (número), lidos de volta com a escala declarada.
  struct Caso { const char* gravado; const char* lido; } casos[] = {
      {"16.9", "16.90"}, {"5", "5.00"}, {"12345678901234.56", "12345678901234.56"},
      {"0.1", "0.10"}, {"'7.125'", "7.13"}, {"-5.49", "-5.49"}, {"1e-7", "0.00"},
      // Mais casas que a coluna: a escrita decimal mais curta do número, arredondada HALF_UP.
      {"2.675", "2.68"}, {"0.125", "0.13"}, {"-0.005", "-0.01"}, {"99999999999.995", "100000000000.00"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.gravado);
    sqlite(arquivo, "DELETE FROM produtos; INSERT INTO produtos (uuid, criado_em, alterado_em, "
                    "pendente_sincronizacao, row_version, codigo_barras, descricao, unidade, preco, "
                    "preco_custo, estoque, estoque_minimo, controla_estoque, fator_conversao_tributavel, "
                    "origem, modalidade_bc, modalidade_bc_st, conversao_ativa, conversao_quantidade, "
                    "conversao_divide, ativo) VALUES ('u', '2020-01-01 00:00:00.000000', "
                    "'2020-01-01 00:00:00.000000', 1, 1, '1', 'x', 'UN', " + std::string(c.gravado) +
                    ", 0, 0, 0, 1, 1, 0, 3, 4, 0, 1, 0, 1)");
    Sessao s = nova_sessao();
    Registro p = s.consulta("produtos").todos().at(0);
    EXPECT_EQ(p.decimal("preco").texto(), c.lido);
    EXPECT_EQ(p.decimal("estoque").texto(), "0.000");
    // Escrever de volta o mesmo valor não é mudança.
    p.definir("preco", p.decimal("preco"));
    EXPECT_FALSE(p.alterado());
  }
  // E o que gravamos o outro programa lê como número.
  Sessao s = nova_sessao();
  Registro p = s.consulta("produtos").todos().at(0);
  p.definir("preco", Decimal::de_texto("12345678901234.56"));
  s.commit();
  EXPECT_EQ(sqlite(arquivo, "SELECT typeof(preco), printf('%.2f', preco) FROM produtos"),
            "real|12345678901234.56");
}

TEST_F(SessaoTeste, DefinirValidaTipoEPrecisao) {
  // Decimal num campo inteiro: só o valor inteiro passa; com fração é recusado, nunca
  // arredondado nem truncado para outro número.
  struct CasoInteiro {
    const char* decimal;
    std::optional<int64_t> gravado;  // vazio: recusado
  } casos_inteiro[] = {
      {"3.00", 3}, {"-7", -7}, {"0.000", 0}, {"2.5", std::nullopt}, {"2.4", std::nullopt},
      {"-1.5", std::nullopt}, {"0.001", std::nullopt}, {"9.999", std::nullopt},
  };
  for (const CasoInteiro& c : casos_inteiro) {
    Registro cat = Registro::criar("categorias");
    if (!c.gravado) {
      EXPECT_THROW(cat.definir("categoria_pai_id", Decimal::de_texto(c.decimal)), ValorInvalidoError) << c.decimal;
      EXPECT_TRUE(cat.nulo("categoria_pai_id")) << c.decimal;
    } else {
      cat.definir("categoria_pai_id", Decimal::de_texto(c.decimal));
      EXPECT_EQ(cat.inteiro_ou_nulo("categoria_pai_id"), c.gravado) << c.decimal;
    }
  }
  Registro p = Registro::criar("produtos");
  EXPECT_THROW(p.definir("preco", Decimal::de_texto("12345678901234567.00")), ValorInvalidoError);
  EXPECT_THROW(p.definir("preco", "10"), ErroInterno);
  EXPECT_THROW(p.definir("nao_existe", "x"), ErroInterno);
  EXPECT_THROW(p.definir("id", Valor(int64_t{3})), ErroInterno);
  p.definir("preco", Decimal::de_texto("2.345"));
  EXPECT_EQ(p.decimal("preco").texto(), "2.35");
  EXPECT_THROW(p.texto("preco"), ErroInterno);
}

TEST_F(SessaoTeste, ConsultaComFiltrosLigados) {
  for (const char* n : {"Açúcar", "100% algodão", "Bebidas", "Doces_finos"}) nova_categoria(n);
  Sessao s = nova_sessao();
  auto nomes = [](std::vector<Registro> v) {
    std::string r;
    for (auto& x : v) r += x.texto("nome") + ";";
    return r;
  };
  EXPECT_EQ(nomes(s.consulta("categorias").contem({"nome"}, "AÇÚ").todos()), "Açúcar;");
  // % e _ digitados são eles mesmos, não curingas.
  EXPECT_EQ(nomes(s.consulta("categorias").contem({"nome", "descricao"}, "%").todos()), "100% algodão;");
  EXPECT_EQ(nomes(s.consulta("categorias").contem({"nome"}, "_").todos()), "Doces_finos;");
  EXPECT_EQ(nomes(s.consulta("categorias").onde("nome", ">", "B").ordenar("nome", true).todos()),
            "Doces_finos;Bebidas;");
  EXPECT_EQ(nomes(s.consulta("categorias").onde("nome", "=", "x' OR '1'='1").todos()), "");
  EXPECT_EQ(nomes(s.consulta("categorias").onde_em("nome", {Valor("Bebidas"), Valor("Açúcar")})
                      .ordenar("nome").todos()),
            "Açúcar;Bebidas;");
  EXPECT_EQ(s.consulta("categorias").onde_em("nome", {}).contar(), 0);
  EXPECT_EQ(nomes(s.consulta("categorias").ordenar("nome").limite(2).deslocamento(1).todos()),
            "Açúcar;Bebidas;");
  EXPECT_THROW(s.consulta("categorias").onde("nome; DROP TABLE x", "=", "a"), ErroInterno);
  EXPECT_THROW(s.consulta("categorias").onde("nome", "LIKE", "a"), ErroInterno);
  EXPECT_THROW(s.consulta("tabela_inexistente"), ErroInterno);
}

TEST_F(SessaoTeste, ExcluirENovoNaoGravado) {
  int64_t id = nova_categoria("Some");
  Sessao s = nova_sessao();
  s.excluir(*s.obter("categorias", id));
  EXPECT_FALSE(s.obter("categorias", id));  // já excluída para esta sessão, antes do flush
  Registro n = s.novo("categorias");
  n.definir("nome", "Nunca");
  s.excluir(n);
  s.commit();
  EXPECT_FALSE(s.obter("categorias", id));
  EXPECT_EQ(sqlite(arquivo, "SELECT count(*) FROM categorias"), "0");
  // Manutenção roda fora de transação (wal_checkpoint falharia dentro de uma).
  EXPECT_NO_THROW(s.executar("PRAGMA wal_checkpoint(TRUNCATE)"));
}

}  // namespace

namespace {

TEST_F(SessaoTeste, LeituraDeSoAlgumasColunas) {
  int64_t id = nova_categoria("Bebidas");
  sqlite(arquivo, "UPDATE categorias SET descricao = 'geladas'");
  Sessao s = nova_sessao();
  Registro r = s.consulta("categorias").colunas({"nome"}).todos().at(0);
  EXPECT_EQ(r.texto("nome"), "Bebidas");
  EXPECT_FALSE(r.carregada("descricao"));
  EXPECT_THROW(r.texto("descricao"), ErroInterno);
  EXPECT_FALSE(registro_json(r).contains("descricao"));
  r.definir("nome", "Outra");
  s.flush();
  // Uma leitura inteira na mesma sessão completa o que faltava sem perder o que mudou.
  Registro de_novo = *s.consulta("categorias").onde("id", "=", Valor(id)).primeiro();
  EXPECT_TRUE(de_novo == r);
  EXPECT_EQ(r.texto("descricao"), "geladas");
  EXPECT_EQ(r.texto("nome"), "Outra");
  s.commit();
  EXPECT_EQ(sqlite(arquivo, "SELECT nome, descricao, row_version FROM categorias"), "Outra|geladas|2");
  // Coluna não trazida recebendo valor: gravada, e dali em diante legível.
  Sessao s2 = nova_sessao();
  Registro p = s2.consulta("categorias").colunas({"nome"}).todos().at(0);
  p.definir("cor", "#ff0000");
  s2.commit();
  EXPECT_EQ(p.texto("cor"), "#ff0000");
  EXPECT_THROW(p.texto("descricao"), ErroInterno);
  EXPECT_EQ(sqlite(arquivo, "SELECT cor, descricao, row_version FROM categorias"), "#ff0000|geladas|3");
}

// Um flush com várias linhas alteradas grava cada uma com as suas colunas. O comando UPDATE é
// reaproveitado entre linhas seguidas da mesma tabela com as mesmas colunas; cada caso muda
// linhas com o mesmo número de colunas (ou as mesmas em outra ordem, ou de outra tabela com
// colunas nas mesmas posições), onde um comando reaproveitado sem ser o certo poria um valor na
// coluna ou na linha erradas sem erro nenhum. O esperado sai do que estava no arquivo mais as
// mudanças de cada linha; pendente_sincronizacao = 0 é a marca de sincronizado (sem carimbo).
TEST_F(SessaoTeste, FlushDeVariasLinhasGravaCadaUmaNasSuasColunas) {
  // A coluna de produtos na mesma posição de categorias.nome: o mesmo par de posições.
  const std::string mesma_posicao =
      modelos::tabela("produtos").colunas[static_cast<size_t>(modelos::tabela("categorias").posicao("nome"))].nome;
  struct Mudanca {
    int linha;  // 0 a 2: categorias; 3: um produto
    std::string coluna;
    const char* valor;
  };
  struct Caso {
    const char* nome;
    std::vector<Mudanca> mudancas;  // na ordem em que são feitas
  };
  const char* P = "pendente_sincronizacao";
  const Caso casos[] = {
      {"uma_coluna_cada_uma_diferente", {{0, "nome", "A"}, {1, "descricao", "B"}}},
      {"duas_colunas_uma_em_comum", {{0, "nome", "A"}, {0, "cor", "#A"}, {1, "cor", "#B"}, {1, "descricao", "B"}}},
      {"mesmas_colunas_outra_ordem", {{0, "nome", "A"}, {0, "cor", "#A"}, {1, "cor", "#B"}, {1, "nome", "B"}}},
      {"mesma_coluna_em_tres", {{0, "nome", "A"}, {1, "nome", "B"}, {2, "nome", "C"}}},
      {"volta_a_coluna_depois_de_outra", {{0, "nome", "A"}, {1, "descricao", "B"}, {2, "nome", "C"}}},
      {"sincronizada_e_carimbada", {{0, "nome", "A"}, {0, P, "0"}, {1, "nome", "B"}}},
      {"carimbada_e_sincronizada", {{0, "nome", "A"}, {1, "nome", "B"}, {1, P, "0"}}},
      {"duas_sincronizadas", {{0, P, "0"}, {0, "nome", "A"}, {1, "descricao", "B"}, {1, P, "0"}}},
      {"outra_tabela_no_meio", {{0, "nome", "A"}, {3, mesma_posicao, "PX"}, {1, "nome", "B"}}},
      {"booleano_e_texto", {{0, "ativo", "0"}, {1, "nome", "B"}, {2, "ativo", "0"}}},
      // Como a sincronização grava (versão do servidor e bandeira limpa), depois de uma linha
      // carimbada com as mesmas colunas na mesma ordem.
      {"carimbada_e_depois_gravada_pela_sincronizacao",
       {{1, "nome", "B"}, {0, "nome", "A"}, {0, "alterado_em", "2021-05-05 10:00:00"}, {0, P, "0"}, {0, "row_version", "7"}}},
  };
  const std::map<std::string, std::vector<std::string>> lidas = {
      {"categorias", {"nome", "descricao", "cor", "ativo", "row_version", P}},
      {"produtos", {mesma_posicao, "codigo_barras", "descricao", "unidade", "row_version", P}},
  };
  // As linhas do arquivo ("tabela|id|colunas lidas..."), das categorias e depois do produto.
  auto ler_arquivo = [&](const std::string& antes) {
    std::string sql = antes;
    for (const char* t : {"categorias", "produtos"}) {
      sql += "SELECT '" + std::string(t) + "', id";
      for (const std::string& c : lidas.at(t)) sql += ", " + c;
      sql += " FROM " + std::string(t) + " ORDER BY id;";
    }
    std::vector<std::vector<std::string>> linhas;
    std::istringstream saida(sqlite(arquivo, sql));
    for (std::string l; std::getline(saida, l);) {
      std::vector<std::string> campos;
      std::istringstream partes(l);
      for (std::string c; std::getline(partes, c, '|');) campos.push_back(c);
      if (l.back() == '|') campos.emplace_back();
      linhas.push_back(std::move(campos));
    }
    return linhas;
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    std::string preparo = "DELETE FROM categorias; DELETE FROM produtos;";
    const std::string base = "uuid, criado_em, alterado_em, pendente_sincronizacao, row_version, ";
    const std::string base_valores = "', '2020-01-01 00:00:00.000000', '2020-01-01 00:00:00.000000', 1, 1, ";
    for (int i = 0; i < 3; ++i) {
      const std::string n = std::to_string(i);
      preparo += "INSERT INTO categorias (" + base + "nome, descricao, cor, ativo) VALUES ('c" + n + base_valores +
                 "'N" + n + "', 'D" + n + "', '#" + n + "', 1);";
    }
    preparo += "INSERT INTO produtos (" + base + mesma_posicao + ", codigo_barras, descricao, unidade, preco)"
               " VALUES ('p" + base_valores + "'P0', '789', 'Prod', 'UN', 1);";
    const auto antes = ler_arquivo(preparo);
    ASSERT_EQ(antes.size(), 4u);

    // O esperado: o que o arquivo tem, com as mudanças e o carimbo (versão 2 e pendente) de
    // cada linha mudada que não foi marcada sincronizada.
    std::vector<std::vector<std::string>> esperado = antes;
    for (size_t i = 0; i < antes.size(); ++i) {
      const std::vector<std::string>& cols = lidas.at(antes[i][0]);
      auto lugar = [&](const std::string& c) {
        return 2 + static_cast<size_t>(std::find(cols.begin(), cols.end(), c) - cols.begin());
      };
      bool mudou = false, sincronizada = false;
      for (const Mudanca& m : caso.mudancas) {
        if (m.linha != static_cast<int>(i)) continue;
        if (lugar(m.coluna) < esperado[i].size()) esperado[i][lugar(m.coluna)] = m.valor;
        (m.coluna == P ? sincronizada : mudou) = true;
      }
      if (mudou && !sincronizada) esperado[i][lugar("row_version")] = "2", esperado[i][lugar(P)] = "1";
    }

    Sessao s = nova_sessao();
    std::vector<Registro> regs;
    for (const auto& linha : antes) regs.push_back(*s.obter(linha[0], std::stoll(linha[1])));
    for (const Mudanca& m : caso.mudancas) {
      Registro& r = regs[static_cast<size_t>(m.linha)];
      const modelos::Coluna& c = *r.tabela().coluna(m.coluna);
      if (c.tipo == modelos::TipoColuna::Booleano) r.definir(m.coluna, std::string(m.valor) == "1");
      else if (c.tipo == modelos::TipoColuna::Inteiro) r.definir(m.coluna, Valor(int64_t{std::stoll(m.valor)}));
      else if (c.tipo == modelos::TipoColuna::Instante) r.definir(m.coluna, Instante::de_iso(m.valor));
      else r.definir(m.coluna, std::string(m.valor));
    }
    s.commit();
    EXPECT_EQ(ler_arquivo(""), esperado);
  }
}

// Uma segunda consulta numa sessão que já tem a linha, depois de outro programa gravar nela: a
// linha é a mesma da sessão; o que ela já tinha carregado vence (a sessão não vê a escrita do
// outro nas colunas lidas), as colunas que uma leitura parcial deixou de fora vêm do arquivo, e
// a mudança ainda não gravada fica. Com recarregar(), tudo o que foi lido passa a ser o do
// arquivo, sem perder a mudança. Em todos os casos o commit grava só a coluna que a sessão mudou,
// e a versão soma um à que está no arquivo.
TEST_F(SessaoTeste, SegundaConsultaDeLinhaJaCarregada) {
  struct Caso {
    bool parcial;  // a primeira leitura trouxe só o nome
    bool recarregar;
    bool segunda_parcial;  // a segunda leitura traz só o nome
    const char* nome;      // o que a sessão lê depois da segunda consulta
    const char* descricao;
  } casos[] = {
      {false, false, false, "Bebidas", "geladas"},
      {true, false, false, "Bebidas", "do PDV"},
      {false, true, false, "PDV", "do PDV"},
      {true, true, false, "PDV", "do PDV"},
      {false, true, true, "PDV", "geladas"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.parcial ? "parcial" : "inteira") + (c.recarregar ? " recarregada" : "") +
                 (c.segunda_parcial ? " só o nome" : ""));
    sqlite(arquivo, "DELETE FROM categorias");
    const int64_t id = nova_categoria("Bebidas");
    const std::string onde = " WHERE id = " + std::to_string(id);
    sqlite(arquivo, "UPDATE categorias SET descricao = 'geladas'" + onde);
    Sessao s = nova_sessao();
    auto q = s.consulta("categorias").onde("id", "=", Valor(id));
    if (c.parcial) q.colunas({"nome"});
    Registro r = q.todos().at(0);
    // O outro programa carimba a sua mudança como este: versão 2.
    sqlite(arquivo, "UPDATE categorias SET nome = 'PDV', descricao = 'do PDV', row_version = row_version + 1" + onde);
    r.definir("cor", "#123456");
    auto q2 = s.consulta("categorias").onde("id", "=", Valor(id));
    if (c.recarregar) q2.recarregar();
    if (c.segunda_parcial) q2.colunas({"nome"});
    Registro de_novo = q2.todos().at(0);
    EXPECT_TRUE(de_novo == r);
    EXPECT_EQ(r.texto("nome"), c.nome);
    EXPECT_EQ(r.texto("descricao"), c.descricao);
    EXPECT_EQ(r.texto("cor"), "#123456");
    s.commit();
    // A versão cresce a partir da gravada, não da que a sessão leu: as duas mudanças contam.
    EXPECT_EQ(sqlite(arquivo, "SELECT nome, descricao, cor, row_version FROM categorias" + onde), "PDV|do PDV|#123456|3");
  }
}

}  // namespace
