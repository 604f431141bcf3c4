// Pessoas: documento normalizado (e o alfanumérico recusado), duplicidade com os papéis de quem
// já tem o documento, limite e inteiros, listas substituídas, filtro por papel e por documento e
// os mapas para a página. Os dígitos verificadores de documentos gerados pelo juiz externo não
// importam aqui: a regra é só de tamanho.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/database/database.hpp"
#include "core/services/pessoas/pessoa_service.hpp"
#include "tests/apoio/cadastro_apoio.hpp"

using namespace quelta;
using cadastro_apoio::Banco;
using quelta::database::Registro;
namespace ps = quelta::pessoa_service;

namespace {

// Each helper opens its own session, so one call sees what the previous ones left in the database
// and not objects still in memory.
class Pessoas : public Banco {
 protected:
  // There is no commit here: the tests find the row from other sessions, so saving has to commit
  // by itself. The result remains usable after the session ends.
  ps::PessoaCompleta salvar(const Json& dados) {
    auto s = empresa();
    return ps::salvar(s, dados);
  }
  // Returns the message of the refusal, or "" when the save goes through; in that case the person
  // is really stored.
  std::string erro(const Json& dados) {
    auto s = empresa();
    return MENSAGEM_DE(ps::salvar(s, dados));
  }
  // Joins the names in the order received, so one comparison checks both who is in the list and
  // the sorting.
  std::string nomes(std::optional<std::string> papel, const char* filtro, bool inativos = true) {
    auto s = empresa();
    std::string r;
    for (auto& p : ps::listar(s, papel, filtro, inativos)) r += p.pessoa.texto("nome_razao_social") + ";";
    return r;
  }
};

}  // namespace

// Punctuation and spaces go first, then the length is judged: "12.345.678/0001-9" leaves 13 digits
// and is refused, while " - . / " leaves nothing and counts as no document, which is not an error.
TEST(PessoaDocumento, Normalizacao) {
  // esperado matters just when falha is false; nullopt there means an empty document, accepted as
  // such.
  struct Caso {
    const char* entrada;
    std::optional<std::string> esperado;
    bool falha;
  } casos[] = {
      {"123.456.789-09", "12345678909", false},
      {"12.345.678/0001-95", "12345678000195", false},
      {" 12345678909 ", "12345678909", false},
      {"", std::nullopt, false},
      {" - . / ", std::nullopt, false},
      {"12.345.678/0001-9", std::nullopt, true},
      {"1234567890", std::nullopt, true},
      {"123456789012", std::nullopt, true},
      {"12.ABC.345/01DE-35", "12ABC34501DE35", false},  // CNPJ alfanumérico, letras mantidas
      {"12.abc.345/01de-35", "12ABC34501DE35", false},  // em maiúsculas
      {"12ABC34501DEAB", std::nullopt, true},           // verificadores são sempre dígitos
      {"123.456.78A-09", std::nullopt, true},           // CPF não tem letras
      {"1234567890x1", std::nullopt, true},
  };
  for (auto& c : casos) {
    if (c.falha) {
      // Wrong length, a letter in a CPF and letters in the last two positions of a CNPJ share this
      // one message.
      EXPECT_EQ(MENSAGEM_DE(ps::normalizar_documento(c.entrada)), "CPF/CNPJ deve ter 11 ou 14 dígitos.")
          << c.entrada;
    } else {
      EXPECT_EQ(ps::normalizar_documento(c.entrada), c.esperado) << c.entrada;
    }
  }
}

TEST_F(Pessoas, RegrasDaGravacao) {
  // Two roles, so that the duplicate message has to list both; the next person has none and must
  // appear as "cadastro".
  salvar({{"nome_razao_social", "Zazid"}, {"cpf_cnpj", "123.456.789-09"}, {"e_cliente", true},
          {"e_fornecedor", true}});
  salvar({{"nome_razao_social", "Sem papel"}, {"cpf_cnpj", "11.222.333/0001-81"}});
  // Each case is a record refused for one reason, so the message tells which rule acted. The
  // duplicates are typed without punctuation, though saved with it, to show that the normalized
  // forms are compared.
  struct Caso {
    Json dados;
    const char* mensagem;
  } casos[] = {
      {{{"nome_razao_social", "  "}}, "O campo Nome / Razão Social é obrigatório."},
      {{{"nome_razao_social", "B"}, {"cpf_cnpj", "12345678909"}},
       "CPF/CNPJ já cadastrado como Cliente, Fornecedor (\u201CZazid\u201D)."},
      {{{"nome_razao_social", "B"}, {"cpf_cnpj", "11222333000181"}},
       "CPF/CNPJ já cadastrado como cadastro (\u201CSem papel\u201D)."},
      {{{"nome_razao_social", "B"}, {"cpf_cnpj", "12.345.678/0001-9"}}, "CPF/CNPJ deve ter 11 ou 14 dígitos."},
      {{{"nome_razao_social", "B"}, {"cpf_cnpj", "12ABC3450001AB"}}, "CPF/CNPJ deve ter 11 ou 14 dígitos."},
      {{{"nome_razao_social", "B"}, {"limite_credito", "abc"}}, "Limite de crédito inválido."},
      {{{"nome_razao_social", "B"}, {"limite_credito", "-1"}}, "Limite de crédito não pode ser negativo."},
      {{{"nome_razao_social", "B"}, {"aniversario", "2024-13-01"}}, "Data inválida (use AAAA-MM-DD)."},
      {{{"nome_razao_social", "B"}, {"tipo_contribuinte", "um"}}, "Tipo de contribuinte deve ser um número inteiro."},
      {{{"nome_razao_social", "B"}, {"telefones", Json::array({Json{{"numero", 123}}})}}, "Telefone deve ser texto."},
      {{{"nome_razao_social", "B"}, {"uf", "SP"}, {"enderecos", Json::array({Json{{"cidade", "X"}, {"uf", "SPX"}}})}},
       "UF deve ter no máximo 2 caracteres."},
      {{{"id", 999}, {"nome_razao_social", "B"}}, "Registro não encontrado."},
  };
  for (auto& c : casos) EXPECT_EQ(erro(c.dados), c.mensagem) << c.dados.dump();
  auto s = empresa();
  // Just the two people saved at the start: no refused record left a row behind.
  EXPECT_EQ(s.consulta("pessoas").contar(), 2);
  // O limite segue a regra da página: com vírgula, os pontos de milhar saem.
  EXPECT_EQ(salvar({{"nome_razao_social", "C"}, {"limite_credito", "1.500,50"}})
                .pessoa.decimal("limite_credito"),
            quelta::Decimal::de_texto("1500.50"));
  // The case with a numeric phone failed while reading a child list; no child row may survive it
  // either.
  EXPECT_EQ(s.consulta("pessoa_telefones").contar(), 0);
}

TEST_F(Pessoas, EscalaresReescritosEListasSubstituidas) {
  // Mixes forms the page may send: surrounding spaces, numbers as text, blank strings and list
  // entries with nothing useful in them.
  auto p = salvar({{"nome_razao_social", " Zazid Ltda "}, {"cpf_cnpj", "12.345.678/0001-95"},
                   {"pessoa_fisica", false}, {"limite_credito", "1500,50"}, {"regime_tributario", 0},
                   {"tipo_contribuinte", "9"}, {"apelido_nome_fantasia", "  "}, {"aniversario", "1990-05-17"},
                   {"e_cliente", true},
                   {"telefones", Json::array({Json{{"numero", "  "}}, Json{{"numero", " 9999-0000 "}}})},
                   {"emails", Json::array({Json{{"endereco", "a@b.c"}, {"tipo", ""}}})},
                   {"enderecos", Json::array({Json{{"ponto_ref", "praça"}, {"bairro", "Centro"}},
                                              Json{{"cidade", "Campinas"}}})}});
  const int64_t id = p.pessoa.id();
  EXPECT_EQ(p.pessoa.texto("nome_razao_social"), "Zazid Ltda");
  EXPECT_EQ(p.pessoa.texto("cpf_cnpj"), "12345678000195");
  // A text made of spaces is stored as null, not as an empty string.
  EXPECT_TRUE(p.pessoa.nulo("apelido_nome_fantasia"));
  EXPECT_EQ(p.pessoa.decimal("limite_credito"), Decimal::de_texto("1500.50"));
  // The number 0 counts as not filled in and takes the default 1. The text "0", sent in the update
  // further down, is kept as 0.
  EXPECT_EQ(p.pessoa.inteiro("regime_tributario"), 1);
  EXPECT_EQ(p.pessoa.inteiro("tipo_contribuinte"), 9);
  // The entry with a blank number is dropped, so one of the two phones remains, trimmed and with
  // the default type.
  ASSERT_EQ(p.telefones.size(), 1u);
  EXPECT_EQ(p.telefones[0].texto("numero"), "9999-0000");
  EXPECT_EQ(p.telefones[0].texto("tipo"), "Celular");
  // An empty type gets the default just as an absent one does, and each list has its own.
  EXPECT_EQ(p.emails[0].texto("tipo"), "Comercial");
  // An address with just a reference point and a district is not kept; the one that remains is
  // that of Campinas, as the summary below shows.
  ASSERT_EQ(p.enderecos.size(), 1u);
  EXPECT_EQ(p.enderecos[0].texto("pais"), "Brasil");
  EXPECT_EQ(p.enderecos[0].texto("tipo"), "Padrao");

  Json resumo = ps::resumo_json(p);
  EXPECT_EQ(resumo["telefone"], "9999-0000");
  EXPECT_EQ(resumo["email"], "a@b.c");
  // The separator stays even with the state empty.
  EXPECT_EQ(resumo["cidade_uf"], "Campinas / ");
  EXPECT_EQ(resumo["papeis"], "Cliente");
  Json completo = ps::completo_json(p);
  EXPECT_EQ(completo["aniversario"], "1990-05-17");
  // The page receives "" where the database holds null, and the limit as a number rather than
  // text.
  EXPECT_EQ(completo["apelido_nome_fantasia"], "");
  EXPECT_DOUBLE_EQ(completo["limite_credito"].get<double>(), 1500.5);
  EXPECT_EQ(completo["enderecos"][0]["logradouro"], "");
  EXPECT_FALSE(completo.contains("pontos"));

  // Atualização sem as chaves das listas: ficam; os escalares ausentes voltam ao vazio.
  auto q = salvar({{"id", id}, {"nome_razao_social", "Zazid"}, {"regime_tributario", "0"}});
  EXPECT_EQ(q.telefones.size(), 1u);
  EXPECT_EQ(q.enderecos.size(), 1u);
  EXPECT_TRUE(q.pessoa.nulo("cpf_cnpj"));
  EXPECT_FALSE(q.pessoa.booleano("e_cliente"));
  // The person was saved with false; leaving the key out brings back the default, which is true.
  // An update therefore has to send all the scalars it wants to keep.
  EXPECT_TRUE(q.pessoa.booleano("pessoa_fisica"));
  EXPECT_EQ(q.pessoa.inteiro("regime_tributario"), 0);
  EXPECT_TRUE(q.pessoa.decimal("limite_credito").zero());
  // Lista vazia remove todas.
  auto r = salvar({{"id", id}, {"nome_razao_social", "Zazid"}, {"enderecos", Json::array()}});
  EXPECT_TRUE(r.enderecos.empty());
  // The phones key was absent from this call, so clearing the addresses doesn't touch them.
  EXPECT_EQ(r.telefones.size(), 1u);
  // O mesmo documento na própria pessoa não é duplicidade.
  EXPECT_EQ(erro({{"id", id}, {"nome_razao_social", "Zazid"}, {"cpf_cnpj", "12345678000195"}}), "");
  // The repetition matters: the updates above had erased the document, so the previous call stores
  // it again and this one is the first to find it already on the person's own row.
  EXPECT_EQ(erro({{"id", id}, {"nome_razao_social", "Zazid"}, {"cpf_cnpj", "12345678000195"}}), "");
}

TEST_F(Pessoas, ListaPorPapelEFiltro) {
  // The four people differ in role, document, trade name and active flag, so each filter below
  // separates a different group.
  salvar({{"nome_razao_social", "Ana"}, {"cpf_cnpj", "123.456.789-09"}, {"e_cliente", true}});
  salvar({{"nome_razao_social", "Bruno"}, {"apelido_nome_fantasia", "Ótica Bê"}, {"e_fornecedor", true}});
  salvar({{"nome_razao_social", "Carla"}, {"cpf_cnpj", "98765432100"}, {"e_cliente", true}, {"ativo", false}});
  salvar({{"nome_razao_social", "Dora 12345"}});
  EXPECT_EQ(nomes(std::nullopt, ""), "Ana;Bruno;Carla;Dora 12345;");
  // An empty role means the same as no role: everyone is listed.
  EXPECT_EQ(nomes("", ""), "Ana;Bruno;Carla;Dora 12345;");
  EXPECT_EQ(nomes("cliente", ""), "Ana;Carla;");
  EXPECT_EQ(nomes("cliente", "", false), "Ana;");
  // The match is in the trade name, although the list shows the legal name.
  EXPECT_EQ(nomes("fornecedor", "ótica"), "Bruno;");
  EXPECT_EQ(nomes(std::nullopt, "123.456.789-09"), "Ana;");
  EXPECT_EQ(nomes(std::nullopt, "12345678909"), "Ana;");
  EXPECT_EQ(nomes(std::nullopt, "12345"), "Dora 12345;");  // parte do documento não acha pelo documento
  EXPECT_EQ(nomes(std::nullopt, "%"), "");                  // sem dígitos: nada de padrão no documento
  EXPECT_EQ(nomes(std::nullopt, "_"), "");
  // Sem caixa e sem acentos, na busca e na ordem do pt-BR.
  salvar({{"nome_razao_social", "Zazid"}});
  salvar({{"nome_razao_social", "João"}});
  salvar({{"nome_razao_social", "Ângela"}});
  EXPECT_EQ(nomes(std::nullopt, "joao"), "João;");
  EXPECT_EQ(nomes(std::nullopt, "OTICA"), "Bruno;");
  // Ângela comes between Ana and Bruno; sorting by bytes would send her after Zazid.
  EXPECT_EQ(nomes(std::nullopt, ""), "Ana;Ângela;Bruno;Carla;Dora 12345;João;Zazid;");
  // O documento alfanumérico acha pela forma gravada, digitado com pontuação e minúsculas.
  salvar({{"nome_razao_social", "Loja Nova"}, {"cpf_cnpj", "12.ABC.345/01DE-35"}});
  EXPECT_EQ(nomes(std::nullopt, "12.abc.345/01de-35"), "Loja Nova;");
  // Eva has several entries in her lists, and her first address has no city, so both ways of
  // building the summary must choose the same entry.
  salvar({{"nome_razao_social", "Eva"}, {"e_vendedor", true}, {"e_tecnico", true},
          {"telefones", Json::array({Json{{"numero", "1"}}, Json{{"numero", "2"}}})},
          {"emails", Json::array({Json{{"endereco", "e@e"}}})},
          {"enderecos", Json::array({Json{{"cep", "13000-000"}}, Json{{"cidade", "Campinas"}, {"uf", "SP"}}})}});
  salvar({{"nome_razao_social", "Flor"}, {"enderecos", Json::array({Json{{"cidade", "Campinas"}, {"uf", "SP"}}})}});
  // A lista da página (resumos sem carregar as listas inteiras) é a mesma da lista de registros.
  for (std::optional<std::string> papel : {std::optional<std::string>(), std::optional<std::string>("cliente")})
    for (const char* f : {"", "123.456.789-09", "ótica", "%", "JOAO"})
      for (bool inativos : {true, false}) {
        auto s = empresa();
        // Starts as an empty array because a default Json is null, which would differ from the []
        // expected when a filter such as "%" finds nobody.
        Json esperado = Json::array();
        for (auto& p : ps::listar(s, papel, f, inativos)) esperado.push_back(ps::resumo_json(p));
        // Compares order as well as content, over 2 roles, 5 filters and 2 settings for the
        // inactive: 20 combinations.
        EXPECT_EQ(ps::listar_resumos(s, papel, f, inativos), esperado) << f;
      }
  auto s = empresa();
  // An unknown role is an error, not an empty list, and both listings must refuse it with the same
  // words.
  EXPECT_EQ(MENSAGEM_DE(ps::listar(s, std::string("gerente"))), "Papel desconhecido: gerente");
  EXPECT_EQ(MENSAGEM_DE(ps::listar_resumos(s, std::string("gerente"))), "Papel desconhecido: gerente");
}

TEST_F(Pessoas, AtivoEExclusaoComAsListas) {
  auto p = salvar({{"nome_razao_social", "Ana"}, {"telefones", Json::array({Json{{"numero", "1"}}})},
                   {"emails", Json::array({Json{{"endereco", "a@a"}}})}});
  auto s = empresa();
  // The returned person already shows the new state, without another read.
  EXPECT_FALSE(ps::definir_ativo(s, p.pessoa.id(), false).pessoa.booleano("ativo"));
  EXPECT_EQ(MENSAGEM_DE(ps::definir_ativo(s, 999, true)), "Registro não encontrado.");
  ps::excluir(s, p.pessoa.id());
  EXPECT_EQ(s.consulta("pessoas").contar(), 0);
  // The child rows must go with the person; otherwise phones and e-mails would be left pointing to
  // an id that no longer exists.
  EXPECT_EQ(s.consulta("pessoa_telefones").contar(), 0);
  EXPECT_EQ(s.consulta("pessoa_emails").contar(), 0);
  // p still holds the old id in memory, so the second deletion reaches the service and is refused
  // there.
  EXPECT_EQ(MENSAGEM_DE(ps::excluir(s, p.pessoa.id())), "Registro não encontrado.");
  // A record created without a session and with no role set gets the same word used in the
  // duplicate message.
  Registro sem = database::Registro::criar("pessoas");
  EXPECT_EQ(ps::descrever_papeis(sem), "cadastro");
}
