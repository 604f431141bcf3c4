// Sessões: carimbo de alteração, mapa de identidade, inserção com padrões, escrita só do que
// mudou, leitura de decimais na escala e o motor de consultas.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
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

}  // namespace
