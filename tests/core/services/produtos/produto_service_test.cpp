// Produtos: regras da gravação com as suas mensagens, o código interno, a ordem da leitura do
// código de barras, os fatores da embalagem, a lista e os mapas para a página.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/database/database.hpp"
#include "core/services/cadastros/cadastro_service.hpp"
#include "core/services/produtos/produto_service.hpp"
#include "tests/apoio/cadastro_apoio.hpp"

using namespace quelta;
using cadastro_apoio::Banco;
using quelta::database::Registro;
namespace ps = quelta::produto_service;

namespace {

// Base for the database tests below. Both helpers open a session of their own through empresa(),
// so a test that already holds a session has the saved data written from outside it. Neither
// helper commits, yet later sessions see the result, so ps::salvar has to commit by itself.
class Produtos : public Banco {
 protected:
  void SetUp() override {
    Banco::SetUp();
    // O catálogo inicial semeado não interessa aqui.
    auto s = empresa();
    // Without this, exact checks such as "one product in the table" or the full text of the list
    // would also count the seeded rows. The commit is needed because the session closes at the end
    // of SetUp and unsaved changes go with it.
    s.executar("DELETE FROM produtos");
    s.commit();
  }
  int64_t novo(Json dados) {
    auto s = empresa();
    // Only an absent key gets a default. A key sent with an empty value goes through unchanged, so
    // a test can still exercise the empty case. The object is taken by value, so the caller's copy
    // stays as it was.
    if (!dados.contains("descricao")) dados["descricao"] = "Produto";
    if (!dados.contains("preco")) dados["preco"] = "1";
    return ps::salvar(s, dados).produto.id();
  }
  // Returns the message of the refusal, or an empty text when the product is accepted. In that
  // second case the product really is saved, and later checks in the same test will see it.
  std::string erro(const Json& dados) {
    auto s = empresa();
    return MENSAGEM_DE(ps::salvar(s, dados));
  }
};

}  // namespace

// O formulário do produto passa pela mesma verificação das entradas do motor: cada campo aponta
// para uma coluna de produtos, cada padrão de select está nas opções, cada referência existe.
TEST(ProdutoFormulario, CamposApontamParaOQueExiste) {
  // The form is described as one more cadastro and added to the real ones, so that references to
  // other cadastros can be resolved by the same check.
  cadastro::Cadastro formulario{.chave = "produtos_formulario", .modelo = "produtos", .titulo = "Produtos",
                                .singular = "Produto", .campo_rotulo = "descricao", .campos = ps::CAMPOS,
                                .colunas = ps::COLUNAS};
  std::vector<cadastro::Cadastro> todos = cadastro::cadastros();
  todos.push_back(formulario);
  for (const std::string& p : cadastro::verificar_catalogo(todos, cadastro::filhos())) {
    // rfind with position 0 tests for a prefix: messages about the other cadastros are skipped
    // here, and only those about the form are compared.
    if (p.rfind("cadastro produtos_formulario", 0) != 0) continue;
    // O estoque é coluna da lista, mas nunca campo do formulário.
    EXPECT_EQ(p, "cadastro produtos_formulario: coluna da lista sem campo: estoque");
  }
}

// Text and JSON numbers give the same result. Leading zeros go, but "000" keeps one digit and
// becomes "0". Empty, blank and null all mean "no code" and are not errors. The 30-digit row must
// come back digit for digit, which a conversion through a 64-bit integer could not do.
TEST(ProdutoCodigoInterno, Normalizacao) {
  struct Caso {
    Json valor;
    std::optional<std::string> esperado;
    bool falha;
  } casos[] = {
      {"00012", "12", false},   {" 12 ", "12", false}, {12, "12", false},  {"000", "0", false},
      {"", std::nullopt, false}, {"  ", std::nullopt, false}, {nullptr, std::nullopt, false},
      {"12A", std::nullopt, true}, {"-12", std::nullopt, true}, {"1.5", std::nullopt, true},
      {"123456789012345678901234567890", "123456789012345678901234567890", false},
  };
  for (auto& c : casos) {
    if (c.falha) {
      EXPECT_EQ(MENSAGEM_DE(ps::normalizar_codigo_interno(c.valor)), "Código interno deve conter apenas números.")
          << c.valor.dump();
    } else {
      EXPECT_EQ(ps::normalizar_codigo_interno(c.valor), c.esperado) << c.valor.dump();
    }
  }
}

TEST_F(Produtos, RegrasDaGravacao) {
  // The code is stored as "12", so both "012" and "12" in the table collide with it. The GTIN with
  // spaces around it collides too, since the comparison is made after trimming.
  novo({{"codigo_barras", "789100"}, {"codigo", "00012"}});
  struct Caso {
    Json dados;
    const char* mensagem;
  } casos[] = {
      {{{"descricao", "X"}, {"preco", "1"}}, "O campo Código de barras (GTIN) é obrigatório."},
      {{{"codigo_barras", "1"}, {"preco", "1"}}, "O campo Descrição é obrigatório."},
      {{{"codigo_barras", "1"}, {"descricao", "X"}}, "O campo Preço de venda (R$) é obrigatório."},
      {{{"codigo_barras", "1"}, {"descricao", "X"}, {"preco", "0"}}, "Preço de venda deve ser maior que zero."},
      {{{"codigo_barras", " 789100 "}, {"descricao", "X"}, {"preco", "1"}}, "Já existe produto com o código 789100."},
      {{{"codigo_barras", "2"}, {"descricao", "X"}, {"preco", "1"}, {"codigo", "012"}},
       "Já existe produto com o código interno 12."},
      {{{"codigo_barras", "2"}, {"descricao", "X"}, {"preco", "1"}, {"codigo", "12"}},
       "Já existe produto com o código interno 12."},
      {{{"codigo_barras", "2"}, {"descricao", "X"}, {"preco", "1"}, {"codigo", "12A"}},
       "Código interno deve conter apenas números."},
      {{{"codigo_barras", "2"}, {"descricao", "X"}, {"preco", "1"}, {"unidade", "BOX"}}, "Valor inválido em Unidade: BOX"},
      {{{"codigo_barras", "2"}, {"descricao", "X"}, {"preco", "abc"}}, "Preço de venda (R$) tem valor numérico inválido."},
      {{{"codigo_barras", "2"}, {"descricao", "X"}, {"preco", "1"}, {"origem", "9"}},
       "Valor inválido em Origem da mercadoria: 9"},
      {{{"id", 9999}, {"descricao", "X"}}, "Produto não encontrado."},
  };
  // Apart from the last row, each one breaks a single rule, so the expected message does not
  // depend on the order of the checks. The last row carries an id and is therefore an update: the
  // unknown id is reported, not the missing GTIN or price.
  for (auto& c : casos) EXPECT_EQ(erro(c.dados), c.mensagem) << c.dados.dump();
  auto s = empresa();
  EXPECT_EQ(s.consulta("produtos").contar(), 1);  // nenhuma recusa gravou algo
}

TEST_F(Produtos, CriacaoEAtualizacaoParcial) {
  auto s = empresa();
  // The price uses the Brazilian format, with a point for thousands and a comma for decimals:
  // "1.234,56" is 1234.56. The empty internal code must end up null, not as an empty text.
  auto p = ps::salvar(s, Json{{"codigo_barras", "789"}, {"descricao", "Arroz"}, {"preco", "1.234,56"},
                              {"unidade", "kg"}, {"codigo", ""}, {"origem", "2"}, {"estoque", "50"}});
  const int64_t id = p.produto.id();
  EXPECT_EQ(p.produto.texto("unidade"), "KG");
  EXPECT_TRUE(p.produto.nulo("codigo"));
  EXPECT_EQ(p.produto.decimal("preco"), Decimal::de_texto("1234.56"));
  EXPECT_TRUE(p.produto.decimal("estoque").zero());  // o formulário nunca grava o estoque
  EXPECT_EQ(p.produto.inteiro("origem"), 2);
  // These three fields were not sent, so the values checked are the defaults given on creation.
  EXPECT_EQ(p.produto.decimal("fator_conversao_tributavel"), Decimal::de_inteiro(1));
  EXPECT_EQ(p.produto.texto("codigo_enquadramento_ipi"), "999");
  EXPECT_TRUE(p.produto.booleano("controla_estoque"));

  // Só a descrição muda; o preço e o resto ficam.
  auto q = ps::salvar(s, Json{{"id", id}, {"descricao", "Arroz tipo 1"}});
  // With an id, an absent key means "leave as it is". This differs from a key sent empty, which is
  // tested next.
  EXPECT_EQ(q.produto.texto("descricao"), "Arroz tipo 1");
  EXPECT_EQ(q.produto.decimal("preco"), Decimal::de_texto("1234.56"));
  EXPECT_EQ(q.produto.inteiro("origem"), 2);
  // Vazios em colunas que não aceitam nulo voltam ao valor neutro.
  auto r = ps::salvar(s, Json{{"id", id}, {"preco_custo", ""}, {"estoque_minimo", ""},
                              {"conversao_quantidade", ""}, {"unidade", ""}, {"origem", ""}});
  // An empty value resets the field instead of keeping it: origem goes from 2 to 0 and unidade
  // from "KG" to "UN". The neutral value of conversao_quantidade is 1, because it is a factor.
  EXPECT_TRUE(r.produto.decimal("preco_custo").zero());
  EXPECT_EQ(r.produto.decimal("conversao_quantidade"), Decimal::de_inteiro(1));
  EXPECT_EQ(r.produto.texto("unidade"), "UN");
  EXPECT_EQ(r.produto.inteiro("origem"), 0);
  // O mesmo produto pode regravar o seu próprio código e GTIN.
  EXPECT_EQ(erro({{"id", id}, {"codigo_barras", "789"}, {"codigo", "0007"}}), "");
  // The last change was saved by the session inside erro(), so it is read back through a fresh
  // session rather than through s, which already holds its own copy of the product.
  auto outra = empresa();
  EXPECT_EQ(ps::obter(outra, id).produto.texto("codigo"), "7");

  Json completo = ps::completo_json(ps::obter(outra, id));
  EXPECT_EQ(completo["id"], id);
  EXPECT_EQ(completo["origem"], 0);
  // The page receives plain values even for what was never filled in: modalidade_bc shows its
  // default and a product without a category gives an empty text, not null.
  EXPECT_EQ(completo["modalidade_bc"], 3);
  EXPECT_EQ(completo["categoria"], "");
  Json esquema = ps::esquema_json();
  EXPECT_EQ(esquema["campos"].size(), ps::CAMPOS.size());
  // A lista diz como mostrar cada coluna; o estoque, que não é campo do formulário, também.
  std::vector<std::string> nomes;
  for (const Json& c : esquema["colunas"]) nomes.push_back(c["nome"]);
  EXPECT_EQ(nomes, (std::vector<std::string>{"codigo_barras", "descricao", "unidade", "preco", "estoque"}));
  EXPECT_EQ(esquema["colunas"][4], Json({{"nome", "estoque"}, {"rotulo", "Estoque"}, {"tipo", "decimal"}}));
}

TEST_F(Produtos, LeituraDoCodigoNaOrdemCerta) {
  // This GTIN and the internal code of the next product both reduce to 53, which makes the search
  // order visible: the wrong order would return the other id.
  const int64_t por_gtin = novo({{"codigo_barras", "00053"}, {"descricao", "GTIN 00053"}});
  const int64_t interno = novo({{"codigo_barras", "A1"}, {"codigo", "53"}});
  const int64_t emb1 = novo({{"codigo_barras", "B1"}, {"conversao_ativa", true}, {"conversao_cod_barras", "999"}});
  const int64_t emb2 = novo({{"codigo_barras", "B2"}, {"conversao_ativa", true}, {"conversao_cod_barras", "999"}});
  novo({{"codigo_barras", "B3"}, {"conversao_ativa", false}, {"conversao_cod_barras", "777"}});
  // Inactive, but with a GTIN, an internal code and an active packaging code, so that each of the
  // three ways of finding it is tried below.
  const int64_t desligado = novo({{"codigo_barras", "C1"}, {"codigo", "88"}, {"ativo", false},
                                  {"conversao_ativa", true}, {"conversao_cod_barras", "555"}});
  (void)emb2;
  auto s = empresa();
  // Turns "not found" into 0, so that found and not found can be compared in the same way.
  auto id_lido = [&](const char* codigo) -> int64_t {
    auto p = ps::buscar_produto(s, codigo);
    return p ? p->id() : 0;
  };
  EXPECT_EQ(id_lido(" 00053 "), por_gtin);  // o GTIN vence o código interno
  EXPECT_EQ(id_lido("053"), interno);       // só dígitos: código interno sem zeros
  EXPECT_EQ(id_lido("53"), interno);
  EXPECT_EQ(id_lido("999"), emb1);          // embalagem repetida: o de menor id, sem falhar
  EXPECT_EQ(id_lido("777"), 0);             // conversão desligada
  EXPECT_EQ(id_lido("C1"), 0);              // inativo não é achado por nenhum caminho
  EXPECT_EQ(id_lido("88"), 0);
  EXPECT_EQ(id_lido("555"), 0);
  EXPECT_EQ(id_lido(""), 0);
  // The internal code is tried only when the whole text is digits; the 53 inside "X53" must not
  // count.
  EXPECT_EQ(id_lido("X53"), 0);
  (void)desligado;

  auto achados = ps::buscar_por_descricao(s, "gtin", 20);
  ASSERT_EQ(achados.size(), 1u);
  EXPECT_EQ(achados[0].id(), por_gtin);
  // Four active products carry the default description, so the 2 here comes from the limit.
  EXPECT_EQ(ps::buscar_por_descricao(s, "produto", 2).size(), 2u);
  EXPECT_TRUE(ps::buscar_por_descricao(s, "  ", 20).empty());
}

TEST_F(Produtos, FatorDaEmbalagem) {
  auto s = empresa();
  // The record exists only in memory and is reused: every case sets all three conversion fields
  // again, so nothing is left over from the previous one.
  Registro p = database::Registro::criar("produtos");
  p.definir("conversao_cod_barras", "DUZIA");
  struct Caso {
    bool ativa;
    const char* fator;  // nullptr: nulo
    bool divide;
    const char* lido;
    const char* quantidade;
    const char* esperado;
  } casos[] = {
      {true, "12", false, "DUZIA", "1", "12"},
      {true, "12", false, " DUZIA ", "2.5", "30"},
      {true, "12", true, "DUZIA", "1", "0.083333333333333333333333333333"},
      {true, "4", true, "DUZIA", "1", "0.25"},
      {true, "0", false, "DUZIA", "3", "3"},
      {true, nullptr, true, "DUZIA", "3", "3"},
      {true, "12", false, "OUTRO", "1", "1"},
      {false, "12", false, "DUZIA", "1", "1"},
  };
  for (auto& c : casos) {
    p.definir("conversao_ativa", c.ativa);
    p.definir("conversao_divide", c.divide);
    // Both branches are wrapped in Valor because the conditional operator needs a common type for
    // a decimal and a null.
    p.definir("conversao_quantidade", c.fator ? Valor(Decimal::de_texto(c.fator)) : Valor(Nulo{}));
    // For the packaging code, the quantity is multiplied by the factor, or divided when
    // conversao_divide is set: 2.5 × 12 = 30 and 1 / 4 = 0.25. A zero or null factor leaves 3 as
    // 3. So does a different code or a conversion that is switched off, where 1 stays 1.
    Decimal r = ps::quantidade_convertida(p, c.lido, Decimal::de_texto(c.quantidade));
    EXPECT_EQ(r, Decimal::de_texto(c.esperado)) << c.lido << " " << c.quantidade << " " << r.texto();
  }
}

TEST_F(Produtos, ListaComFiltroECategoria) {
  int64_t cat;
  {
    auto s = empresa();
    Registro c = s.novo("categorias");
    c.definir("nome", "Grãos");
    s.commit();
    cat = c.id();
  }
  novo({{"codigo_barras", "1"}, {"descricao", "Feijão Preto"}, {"categoria_id", cat}, {"codigo", "100"}});
  novo({{"codigo_barras", "2"}, {"descricao", "Arroz"}, {"marca", "FEIJÃOZINHO"}});
  novo({{"codigo_barras", "3"}, {"descricao", "Café 50%"}, {"ativo", false}});
  novo({{"codigo_barras", "4100"}, {"descricao", "Sal"}, {"referencia", "REF-9"}});
  // Joins the descriptions in list order, so one comparison checks which products came back and in
  // what sequence.
  auto descricoes = [&](const char* filtro, bool inativos = true) {
    auto s = empresa();
    std::string r;
    for (auto& p : ps::listar(s, filtro, inativos)) r += p.produto.texto("descricao") + ";";
    return r;
  };
  EXPECT_EQ(descricoes(""), "Arroz;Café 50%;Feijão Preto;Sal;");
  // Arroz is here because of its brand, FEIJÃOZINHO: the filter looks beyond the description.
  EXPECT_EQ(descricoes("feijão"), "Arroz;Feijão Preto;");
  EXPECT_EQ(descricoes("%"), "Café 50%;");  // nada de curinga
  EXPECT_EQ(descricoes("ref-9"), "Sal;");
  EXPECT_EQ(descricoes("100"), "Sal;");       // código de barras 4100, não o código interno 100
  EXPECT_EQ(descricoes("", false), "Arroz;Feijão Preto;Sal;");
  EXPECT_EQ(descricoes("FEIJAO"), "Arroz;Feijão Preto;");  // sem caixa e sem acentos
  EXPECT_EQ(descricoes("cafe"), "Café 50%;");
  // Ordem do pt-BR: "Ângela" (acento) e "açúcar" (minúscula) no lugar da letra, não no fim.
  novo({{"codigo_barras", "5"}, {"descricao", "Ângela doces"}});
  novo({{"codigo_barras", "6"}, {"descricao", "açúcar"}});
  // Without accents and case the first three compare as "acucar", "angela" and "arroz", decided by
  // the second letter: c, n, r.
  EXPECT_EQ(descricoes(""), "açúcar;Ângela doces;Arroz;Café 50%;Feijão Preto;Sal;");
  // A lista da página (resumos lidos só com as colunas usadas) é a mesma da lista de registros.
  for (const char* f : {"", "feijão", "ref-9", "%", "CAFE"})
    for (bool inativos : {true, false}) {
      auto s = empresa();
      Json esperado = Json::array();
      for (auto& p : ps::listar(s, f, inativos)) esperado.push_back(ps::resumo_json(p));
      // The text is parsed before comparing, so spacing and key order do not matter, but the order
      // of the products does. A field added to only one of the two paths fails here.
      EXPECT_EQ(Json::parse(ps::listar_resumos_texto(s, f, inativos)), esperado) << f;
    }
  auto s = empresa();
  auto lista = ps::listar(s);
  // Positions follow the order checked above, inactive products included: 4 is Feijão Preto and 2
  // is Arroz, which has no internal code. Another product in this test, or another description,
  // can shift them.
  Json resumo = ps::resumo_json(lista[4]);
  EXPECT_EQ(resumo["categoria"], "Grãos");
  EXPECT_EQ(resumo["codigo"], "100");
  EXPECT_EQ(ps::resumo_json(lista[2])["codigo"], "");
  EXPECT_DOUBLE_EQ(resumo["preco"].get<double>(), 1.0);
}
