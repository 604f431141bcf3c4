// A descrição da pessoa para a página. Os nomes dos campos são os que `salvar` lê e `completo_json`
// manda; os endereços levam os doze campos, para que a tela mostre (e devolva) descrição, ponto
// de referência e país junto com o resto.
#include "core/services/pessoas/pessoa_esquema.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/services/cadastros/campo.hpp"
#include "core/services/pessoas/pessoa_service.hpp"

namespace quelta::pessoa_service {

namespace {



// Goes through std::string so that the Valor holds text rather than depending on how a bare
// pointer converts.
Valor txt(const char* v) { return Valor(std::string(v)); }

// For lists whose stored value is also what the user reads. Where the two differ, as in "Padrao"
// and "Padrão", the options are written out in pairs.
std::vector<Opcao> iguais(std::initializer_list<const char*> valores) {
  std::vector<Opcao> o;
  for (const char* v : valores) o.push_back({v, v});
  return o;
}

// The order of this vector is the order in which the page receives the fields: identification,
// roles, fiscal data, then notes.
std::vector<Campo> campos_pessoa() {
  // Only the name is marked as required, as in salvar, which refuses an empty one. The true
  // defaults of pessoa_fisica and ativo also match what salvar assumes when those keys are absent,
  // so change them on both sides.
  std::vector<Campo> c = {
      {.nome = "nome_razao_social", .rotulo = "Nome / Razão Social", .obrigatorio = true, .largura = 2},
      {.nome = "apelido_nome_fantasia", .rotulo = "Apelido / Nome fantasia", .largura = 2},
      {.nome = "cpf_cnpj", .rotulo = "CPF / CNPJ", .tipo = "cnpj"},
      {.nome = "ie_rg", .rotulo = "IE / RG"},
      {.nome = "aniversario", .rotulo = "Aniversário / Fundação", .tipo = "data"},
      {.nome = "limite_credito", .rotulo = "Limite de crédito", .tipo = "moeda"},
      {.nome = "pessoa_fisica", .rotulo = "Pessoa física", .tipo = "booleano", .padrao = Valor(true)},
      {.nome = "estrangeiro", .rotulo = "Estrangeiro", .tipo = "booleano"},
      {.nome = "ativo", .rotulo = "Ativo", .tipo = "booleano", .padrao = Valor(true)},
  };
  // Built from the same PAPEIS table that salvar goes through, so the role checkboxes and the
  // columns written stay in step.
  for (const Papel& p : PAPEIS)
    c.push_back({.nome = p.campo, .rotulo = p.rotulo, .tipo = "booleano", .secao = "Papéis"});
  // The option values are text while the defaults are integers; salvar accepts both, since
  // inteiro_de reads "1" and 1 as the same number. The defaults 0 and 1 repeat the ones salvar
  // uses for missing values.
  const std::vector<Campo> fiscais = {
      {.nome = "tipo_contribuinte", .rotulo = "Contribuinte do ICMS", .tipo = "select",
       .opcoes = {{"0", "Não informado"}, {"1", "1 — Contribuinte do ICMS"},
                  {"2", "2 — Contribuinte isento"}, {"9", "9 — Não contribuinte"}},
       .secao = "Fiscal", .padrao = Valor(int64_t{0})},
      {.nome = "regime_tributario", .rotulo = "Regime tributário", .tipo = "select",
       .opcoes = {{"1", "1 — Simples Nacional"}, {"2", "2 — Simples Nacional, excesso"},
                  {"3", "3 — Regime Normal"}},
       .secao = "Fiscal", .padrao = Valor(int64_t{1})},
      {.nome = "inscricao_municipal", .rotulo = "Inscrição municipal", .secao = "Fiscal"},
      {.nome = "suframa", .rotulo = "SUFRAMA", .secao = "Fiscal"},
      {.nome = "cnae", .rotulo = "CNAE", .secao = "Fiscal"},
      {.nome = "natureza_juridica", .rotulo = "Natureza jurídica", .secao = "Fiscal"},
      {.nome = "rntrc", .rotulo = "RNTRC (transportadoras)", .secao = "Fiscal"},
      {.nome = "website", .rotulo = "Site", .secao = "Observações", .largura = 2},
      {.nome = "observacoes", .rotulo = "Observações", .tipo = "textarea", .secao = "Observações",
       .largura = 2},
  };
  c.insert(c.end(), fiscais.begin(), fiscais.end());
  return c;
}

// nome is the key under which the list travels and must equal the chave of a Lista in
// pessoa_service.cpp. salvar looks lists up by that key, so a list sent under another name would
// be ignored and the stored rows kept.
struct FilhoPessoa {
  const char* nome;
  const char* rotulo;
  const char* singular;
  const char* disposicao;
  std::vector<Campo> campos;
};

// Each field name must also appear in the matching Lista, because linhas_de copies only the fields
// it knows. The defaults "Celular", "Comercial", "Padrao" and "Brasil" are the ones linhas_de
// fills in when the value is blank. No field is marked required, yet on saving a phone without
// numero or an e-mail without endereco is dropped, as is an address lacking logradouro, cep and
// cidade together.
std::vector<FilhoPessoa> filhos_pessoa() {
  return {
      {"telefones", "Telefones", "Telefone", "grade",
       {{.nome = "numero", .rotulo = "Número", .tipo = "telefone"},
        {.nome = "tipo", .rotulo = "Tipo", .tipo = "select",
         .opcoes = iguais({"Celular", "Comercial", "Residencial", "WhatsApp", "Recado"}),
         .padrao = txt("Celular")},
        {.nome = "descricao", .rotulo = "Descrição"}}},
      {"emails", "E-mails", "E-mail", "grade",
       {{.nome = "endereco", .rotulo = "E-mail"},
        {.nome = "tipo", .rotulo = "Tipo", .tipo = "select",
         .opcoes = iguais({"Comercial", "Pessoal", "Financeiro", "NFe"}), .padrao = txt("Comercial")},
        {.nome = "descricao", .rotulo = "Descrição"}}},
      {"enderecos", "Endereços", "Endereço", "empilhada",
       {{.nome = "tipo", .rotulo = "Tipo", .tipo = "select",
         .opcoes = {{"Padrao", "Padrão"}, {"Entrega", "Entrega"}, {"Cobranca", "Cobrança"}},
         .padrao = txt("Padrao")},
        {.nome = "descricao", .rotulo = "Descrição"},
        {.nome = "logradouro", .rotulo = "Logradouro", .largura = 2},
        {.nome = "numero", .rotulo = "Número"},
        {.nome = "complemento", .rotulo = "Complemento"},
        {.nome = "bairro", .rotulo = "Bairro"},
        {.nome = "cep", .rotulo = "CEP"},
        {.nome = "cidade", .rotulo = "Cidade"},
        {.nome = "uf", .rotulo = "UF"},
        {.nome = "cod_municipal", .rotulo = "Código IBGE do município"},
        {.nome = "pais", .rotulo = "País", .padrao = txt("Brasil")},
        {.nome = "ponto_ref", .rotulo = "Ponto de referência", .largura = 2}}},
  };
}

}  // namespace

// The column names are keys of the summary produced by listar_resumos and resumo_json, not always
// columns of the table: telefone, cidade_uf and papeis are computed there. Renaming one means
// changing it in both places.
Json esquema_json() {
  Json campos = Json::array();
  for (const Campo& c : campos_pessoa()) campos.push_back(campo_json(c));
  // As colunas mostram o resumo da pessoa (telefone e cidade do primeiro da lista).
  Json colunas = Json::array({
      Json{{"nome", "nome_razao_social"}, {"rotulo", "Nome / Razão social"}, {"tipo", "texto"}},
      Json{{"nome", "cpf_cnpj"}, {"rotulo", "CPF / CNPJ"}, {"tipo", "documento"}},
      Json{{"nome", "telefone"}, {"rotulo", "Telefone"}, {"tipo", "telefone"}},
      Json{{"nome", "cidade_uf"}, {"rotulo", "Cidade / UF"}, {"tipo", "texto"}},
      Json{{"nome", "papeis"}, {"rotulo", "Papéis"}, {"tipo", "texto"}},
  });
  Json filhos = Json::array();
  for (const FilhoPessoa& f : filhos_pessoa()) {
    // A new array for each list, since the previous one was moved into its entry.
    Json cf = Json::array();
    for (const Campo& c : f.campos) cf.push_back(campo_json(c));
    filhos.push_back(Json{{"nome", f.nome}, {"rotulo", f.rotulo}, {"singular", f.singular},
                          {"disposicao", f.disposicao}, {"campos", std::move(cf)}});
  }
  // The three arrays are moved into the result and must not be used after this point.
  return Json{{"campos", std::move(campos)}, {"colunas", std::move(colunas)}, {"filhos", std::move(filhos)}};
}

}  // namespace quelta::pessoa_service
