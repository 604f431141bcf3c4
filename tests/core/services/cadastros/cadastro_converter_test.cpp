// Conversão de campos: cada tipo, cada mensagem, a regra da vírgula, os limites de 32 bits e o
// ajuste à coluna (tamanho, precisão, escala).
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <nlohmann/json.hpp>

#include "core/services/cadastros/campo.hpp"

using namespace quelta;

namespace {

const Campo TEXTO{.nome = "nome", .rotulo = "Nome"};
const Campo OBRIG{.nome = "nome", .rotulo = "Nome", .obrigatorio = true};
const Campo DIAS{.nome = "dias_alerta", .rotulo = "Alertar com (dias)", .tipo = "inteiro",
                 .minimo = 0, .maximo = 365};
const Campo VALOR{.nome = "valor", .rotulo = "Valor por ciclo (R$)", .tipo = "moeda"};
const Campo ENTRADA{.nome = "entrada", .rotulo = "Entrada (%)", .tipo = "percentual",
                    .minimo = "0.5", .maximo = 100};
const Campo PERIODO{.nome = "periodicidade", .rotulo = "Periodicidade", .tipo = "select",
                    .opcoes = {{"Mensal", "Mensal"}, {"Anual", "Anual"}}};
const Campo DATA{.nome = "data", .rotulo = "Início", .tipo = "data"};
const Campo BOOL{.nome = "ativo", .rotulo = "Ativo", .tipo = "booleano"};
const Campo TERM{.nome = "terminais", .rotulo = "Terminais", .tipo = "terminais",
                 .referencia = "terminais"};

std::string erro_de(const Campo& c, const Json& v) {
  try {
    converter(c, v);
  } catch (const CadastroInvalidoError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(Converter, RecusasComAMensagemDeCadaTipo) {
  struct Caso {
    const Campo* campo;
    Json valor;
    const char* mensagem;
  } casos[] = {
      {&OBRIG, Json(), "O campo Nome é obrigatório."},
      {&OBRIG, "   ", "O campo Nome é obrigatório."},
      {&DIAS, "12.0", "Alertar com (dias) deve ser um número inteiro."},
      {&DIAS, 12.0, "Alertar com (dias) deve ser um número inteiro."},
      {&DIAS, "1e2", "Alertar com (dias) deve ser um número inteiro."},
      {&DIAS, "doze", "Alertar com (dias) deve ser um número inteiro."},
      {&DIAS, true, "Alertar com (dias) deve ser um número inteiro."},
      {&DIAS, "2147483648", "Alertar com (dias) deve ser um número inteiro."},
      {&DIAS, "-2147483649", "Alertar com (dias) deve ser um número inteiro."},
      {&DIAS, "99999999999999999999999", "Alertar com (dias) deve ser um número inteiro."},
      {&DIAS, "366", "Alertar com (dias) não pode ser maior que 365."},
      {&DIAS, "-1", "Alertar com (dias) não pode ser menor que 0."},
      {&VALOR, "-1", "Valor por ciclo (R$) não pode ser negativo."},
      {&VALOR, "abc", "Valor por ciclo (R$) tem valor numérico inválido."},
      {&VALOR, "NaN", "Valor por ciclo (R$) tem valor numérico inválido."},
      {&VALOR, "inf", "Valor por ciclo (R$) tem valor numérico inválido."},
      {&VALOR, "Infinity", "Valor por ciclo (R$) tem valor numérico inválido."},
      {&VALOR, "1,2,3", "Valor por ciclo (R$) tem valor numérico inválido."},
      {&ENTRADA, "100,01", "Entrada (%) não pode ser maior que 100."},
      {&ENTRADA, "0.4", "Entrada (%) não pode ser menor que 0.5."},
      {&PERIODO, "Quinzenal", "Valor inválido em Periodicidade: Quinzenal"},
      {&PERIODO, "  Quinzenal ", "Valor inválido em Periodicidade: Quinzenal"},
      {&DATA, "2024-02-30", "Início: data inválida (use AAAA-MM-DD)."},
      {&DATA, "30/01/2024", "Início: data inválida (use AAAA-MM-DD)."},
      {&DATA, 20240101, "Início: data inválida (use AAAA-MM-DD)."},
  };
  for (const auto& c : casos)
    EXPECT_EQ(erro_de(*c.campo, c.valor), c.mensagem) << c.valor.dump();
}

TEST(Converter, ValoresAceitos) {
  // Texto aparado; vazio opcional vira nulo.
  EXPECT_EQ(std::get<std::string>(converter(TEXTO, "  Ana  ")), "Ana");
  EXPECT_TRUE(nulo(converter(TEXTO, "  ")));
  EXPECT_TRUE(nulo(converter(DIAS, Json())));
  // Inteiros: sinal e dígitos, texto ou número; os extremos de 32 bits passam quando sem faixa.
  EXPECT_EQ(std::get<int64_t>(converter(DIAS, " +12 ")), 12);
  EXPECT_EQ(std::get<int64_t>(converter(DIAS, 365)), 365);
  const Campo livre{.nome = "n", .rotulo = "N", .tipo = "inteiro"};
  EXPECT_EQ(std::get<int64_t>(converter(livre, "2147483647")), 2147483647);
  EXPECT_EQ(std::get<int64_t>(converter(livre, "-2147483648")), -2147483648LL);
  // Regra da vírgula: com vírgula os pontos saem; sem vírgula o ponto é decimal.
  const Decimal esperado = Decimal::de_texto("1234.56");
  EXPECT_EQ(std::get<Decimal>(converter(VALOR, "1.234,56")), esperado);
  EXPECT_EQ(std::get<Decimal>(converter(VALOR, "1234.56")), esperado);
  EXPECT_EQ(std::get<Decimal>(converter(VALOR, 1234.56)), esperado);
  EXPECT_EQ(std::get<Decimal>(converter(VALOR, "1.234.567,8")), Decimal::de_texto("1234567.8"));
  // Sem arredondar na conversão: a escala enviada fica.
  EXPECT_EQ(std::get<Decimal>(converter(VALOR, "0,125")).escala(), 3);
  EXPECT_EQ(std::get<Decimal>(converter(ENTRADA, "100")), Decimal::de_inteiro(100));
  // Select: casado sem caixa, devolve a grafia da opção.
  EXPECT_EQ(std::get<std::string>(converter(PERIODO, "mensal")), "Mensal");
  EXPECT_EQ(std::get<std::string>(converter(PERIODO, " ANUAL ")), "Anual");
  // Data: só a data é meia-noite UTC; com deslocamento vai para UTC.
  Instante meia_noite = std::get<Instante>(converter(DATA, "2024-02-29"));
  EXPECT_EQ(meia_noite.armazenado(), "2024-02-29 00:00:00.000000");
  EXPECT_EQ(std::get<Instante>(converter(DATA, "2024-02-29T10:00:00-03:00")).armazenado(),
            "2024-02-29 13:00:00.000000");
  // Booleano pela verdade: o texto "false" é verdadeiro (a página manda booleanos de verdade).
  struct {
    Json v;
    bool esperado;
  } verdades[] = {{Json(), false}, {false, false}, {0, false}, {"", false},
                  {"false", true}, {"0", true},   {true, true}, {1, true}};
  for (const auto& b : verdades) EXPECT_EQ(std::get<bool>(converter(BOOL, b.v)), b.esperado) << b.v.dump();
  // Uma lista de chaves marcadas vira o texto separado por vírgulas.
  const Campo PERM{.nome = "p", .rotulo = "P", .tipo = "permissoes", .referencia = "vevazo"};
  EXPECT_EQ(std::get<std::string>(converter(PERM, Json::array({"Clientes", " Produtos ", ""}))), "Clientes,Produtos");
  EXPECT_EQ(std::get<std::string>(converter(PERM, " Clientes,Produtos ")), "Clientes,Produtos");
  // Outros tipos passam como vieram.
  EXPECT_EQ(std::get<std::string>(converter(TERM, "1, 3")), "1, 3");
  EXPECT_EQ(std::get<int64_t>(converter(TERM, Json(7))), 7);
  // Inteiro do JSON além do int64: a escrita dele, não outro número.
  EXPECT_EQ(std::get<std::string>(converter(TERM, Json(18446744073709551615ULL))),
            "18446744073709551615");
  // Erro de conversão é um erro de valor inválido (a raiz que a ponte entende).
  EXPECT_THROW(converter(DIAS, "x"), ValorInvalidoError);
}

TEST(Converter, AjusteAColuna) {
  using T = DestinoColuna::Tipo;
  const DestinoColuna dinheiro{.tipo = T::decimal, .precisao = 18, .escala = 2};
  const DestinoColuna percentual{.tipo = T::decimal, .precisao = 7, .escala = 4};
  const DestinoColuna quantidade{.tipo = T::decimal, .precisao = 12, .escala = 3};
  // Arredondamento HALF_UP na escala da coluna.
  EXPECT_EQ(std::get<Decimal>(para_coluna(VALOR, Decimal::de_texto("0.125"), dinheiro)).texto(), "0.13");
  EXPECT_EQ(std::get<Decimal>(para_coluna(VALOR, Decimal::de_texto("2.34449"), percentual)).texto(), "2.3445");
  EXPECT_EQ(std::get<Decimal>(para_coluna(VALOR, Decimal::de_texto("1.0005"), quantidade)).texto(), "1.001");
  // Além da precisão: a mensagem numérica do campo, não um número diferente no arquivo.
  try {
    para_coluna(ENTRADA, Decimal::de_texto("1000"), percentual);
    ADD_FAILURE();
  } catch (const CadastroInvalidoError& e) {
    EXPECT_STREQ(e.what(), "Entrada (%) tem valor numérico inválido.");
  }
  EXPECT_THROW(para_coluna(VALOR, Decimal::de_texto("99999999999999999.995"), dinheiro), CadastroInvalidoError);
  // Texto além do tamanho declarado, contado em caracteres (não bytes).
  const DestinoColuna uf{.tipo = T::texto, .tamanho = 2};
  const Campo UF{.nome = "uf", .rotulo = "UF"};
  EXPECT_EQ(std::get<std::string>(para_coluna(UF, std::string("SÃ"), uf)), "SÃ");
  try {
    para_coluna(UF, std::string("SPX"), uf);
    ADD_FAILURE();
  } catch (const CadastroInvalidoError& e) {
    EXPECT_STREQ(e.what(), "UF deve ter no máximo 2 caracteres.");
  }
  // Select de opções "1", "2" guardado em coluna inteira; instante em coluna de data.
  EXPECT_EQ(std::get<int64_t>(para_coluna(PERIODO, std::string("2"), {.tipo = T::inteiro})), 2);
  EXPECT_EQ(std::get<Data>(para_coluna(DATA, Instante::de_iso("2024-02-29"), {.tipo = T::data})).iso(),
            "2024-02-29");
  EXPECT_TRUE(nulo(para_coluna(VALOR, Nulo{}, dinheiro)));
}

// Um campo decimal guardado em coluna inteira: o valor com fração é recusado com a mensagem do
// campo, nunca arredondado nem truncado para o inteiro vizinho.
TEST(Converter, DecimalEmColunaInteira) {
  const Campo QTD{.nome = "quantidade", .rotulo = "Quantidade", .tipo = "decimal"};
  const DestinoColuna inteira{.tipo = DestinoColuna::Tipo::inteiro};
  struct Caso {
    Json pagina;
    std::optional<int64_t> gravado;  // vazio: recusado
  } casos[] = {
      {"3", 3},          {"2,0", 2},        {"1.000,00", 1000}, {Json(7.0), 7},
      {"2,5", {}},       {"2,4", {}},       {Json(2.5), {}},    {"0,001", {}},
      {"9,999", {}},     {"1.000,5", {}},   {"2147483648", {}},
  };
  for (const Caso& c : casos) {
    std::string erro;
    std::optional<int64_t> gravado;
    try {
      gravado = std::get<int64_t>(para_coluna(QTD, converter(QTD, c.pagina), inteira));
    } catch (const CadastroInvalidoError& e) {
      erro = e.what();
    }
    EXPECT_EQ(gravado, c.gravado) << c.pagina.dump();
    EXPECT_EQ(erro, c.gravado ? "" : "Quantidade deve ser um número inteiro.") << c.pagina.dump();
  }
}

TEST(Converter, DescricaoDoCampoParaAPagina) {
  const Campo c{.nome = "crt", .rotulo = "Regime", .tipo = "select",
                .opcoes = {{"1", "Simples"}, {"3", "Normal"}}, .secao = "Fiscal", .largura = 2,
                .padrao = "1", .minimo = 1, .virtual_ = true};
  Json j = campo_json(c);
  std::vector<std::string> chaves;
  for (auto it = j.begin(); it != j.end(); ++it) chaves.push_back(it.key());
  EXPECT_EQ(chaves, (std::vector<std::string>{"nome", "rotulo", "tipo", "obrigatorio", "opcoes",
                                              "referencia", "secao", "aba", "grupo", "largura",
                                              "padrao", "somente_leitura"}));
  EXPECT_EQ(j["opcoes"].dump(), R"([{"valor":"1","rotulo":"Simples"},{"valor":"3","rotulo":"Normal"}])");
  EXPECT_TRUE(j["referencia"].is_null());
  EXPECT_EQ(j["padrao"], "1");
  EXPECT_EQ(j["largura"], 2);
}
