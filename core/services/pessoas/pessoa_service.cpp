// Pessoas. A gravação confere tudo antes de escrever qualquer coisa (nome, documento e a sua
// duplicidade, limite, inteiros, data e as linhas das listas), dentro da transação de escrita que
// vai gravar: assim a verificação de duplicidade vê o que o outro programa acabou de gravar.
#include "core/services/pessoas/pessoa_service.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "core/comum/documento.hpp"
#include "core/comum/texto.hpp"
#include "core/database/sessao.hpp"
#include "core/models/catalogo.hpp"
#include "core/services/cadastros/cadastro_service.hpp"
#include "core/services/cadastros/campo.hpp"

namespace quelta::pessoa_service {

const std::array<Papel, 8> PAPEIS = {{
    {"cliente", "e_cliente", "Cliente"},
    {"fornecedor", "e_fornecedor", "Fornecedor"},
    {"vendedor", "e_vendedor", "Vendedor"},
    {"transportadora", "e_transportadora", "Transportadora"},
    {"operador", "e_operador", "Operador"},
    {"funcionario", "e_funcionario", "Funcionário"},
    {"tecnico", "e_tecnico", "Técnico"},
    {"administrador", "e_administrador", "Administrador"},
}};

const std::array<const char*, 8> CAMPOS_PAPEL = {"e_cliente",     "e_fornecedor", "e_vendedor",
                                                 "e_transportadora", "e_operador", "e_funcionario",
                                                 "e_tecnico",     "e_administrador"};

namespace {

[[noreturn]] void recusar(const std::string& m) { throw PessoaInvalidaError(m); }

const char* const NAO_ENCONTRADO = "Registro não encontrado.";
const char* const DOCUMENTO_INVALIDO = "CPF/CNPJ deve ter 11 ou 14 dígitos.";

// Campo de texto com o rótulo que as mensagens usam.
struct CampoTexto {
  const char* nome;
  const char* rotulo;
};

const CampoTexto TEXTOS_PESSOA[] = {
    {"apelido_nome_fantasia", "Apelido / Nome fantasia"}, {"ie_rg", "IE / RG"},
    {"inscricao_municipal", "Inscrição municipal"},       {"suframa", "SUFRAMA"},
    {"cnae", "CNAE"},                                     {"natureza_juridica", "Natureza jurídica"},
    {"rntrc", "RNTRC"},                                   {"website", "Site"},
    {"observacoes", "Observações"},
};

// Uma lista possuída: a chave nos dados, a tabela, os campos de texto, o tipo padrão e os campos
// dos quais ao menos um precisa de valor para a linha ficar.
struct Lista {
  const char* chave;
  const char* tabela;
  std::vector<CampoTexto> campos;
  const char* tipo_padrao;
  std::vector<const char*> exigidos;
};

const Lista TELEFONES{"telefones", "pessoa_telefones",
                      {{"numero", "Telefone"}, {"tipo", "Tipo do telefone"}, {"descricao", "Descrição do telefone"}},
                      "Celular", {"numero"}};
const Lista EMAILS{"emails", "pessoa_emails",
                   {{"endereco", "E-mail"}, {"tipo", "Tipo do e-mail"}, {"descricao", "Descrição do e-mail"}},
                   "Comercial", {"endereco"}};
const Lista ENDERECOS{"enderecos", "pessoa_enderecos",
                      {{"tipo", "Tipo do endereço"}, {"descricao", "Descrição do endereço"},
                       {"cep", "CEP"}, {"logradouro", "Logradouro"}, {"numero", "Número"},
                       {"complemento", "Complemento"}, {"ponto_ref", "Ponto de referência"},
                       {"bairro", "Bairro"}, {"cidade", "Cidade"},
                       {"cod_municipal", "Código do município"}, {"uf", "UF"}, {"pais", "País"}},
                      "Padrao", {"logradouro", "cep", "cidade"}};

const Lista* const LISTAS[] = {&TELEFONES, &EMAILS, &ENDERECOS};

// Texto aparado, com o tamanho da coluna conferido (o banco central recusaria o excesso).
std::optional<std::string> texto_limpo(const Json& v, const char* tabela, const CampoTexto& c) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) recusar(std::string(c.rotulo) + " deve ser texto.");
  std::string t = texto::aparar(v.get<std::string>());
  if (t.empty()) return std::nullopt;
  const modelos::Coluna* col = modelos::tabela(tabela).coluna(c.nome);
  if (col && col->tamanho > 0 && texto::comprimento(t) > static_cast<size_t>(col->tamanho))
    recusar(std::string(c.rotulo) + " deve ter no máximo " + std::to_string(col->tamanho) +
            " caracteres.");
  return t;
}

Json campo_de(const Json& dados, const char* nome) {
  auto it = dados.find(nome);
  return it == dados.end() ? Json() : *it;
}

int64_t id_dos_dados(const Json& dados) {
  const Json v = campo_de(dados, "id");
  if (v.is_null()) return 0;
  if (v.is_boolean()) {
    if (!v.get<bool>()) return 0;
    recusar(NAO_ENCONTRADO);
  }
  if (v.is_number_integer() || v.is_number_unsigned()) return v.get<int64_t>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (d == std::floor(d) && std::fabs(d) < 9e15) return static_cast<int64_t>(d);
    recusar(NAO_ENCONTRADO);
  }
  if (v.is_string()) {
    const std::string t = texto::aparar(v.get<std::string>());
    if (t.empty()) return 0;
    if (t.size() > 18 || t.find_first_not_of("0123456789") != std::string::npos) recusar(NAO_ENCONTRADO);
    return std::stoll(t);
  }
  recusar(NAO_ENCONTRADO);
}

// Inteiro dos códigos fiscais: número inteiro (ou com fração zero) ou texto de dígitos; vazio
// quando ausente, nulo ou texto vazio.
std::optional<int64_t> inteiro_de(const Json& v, const char* rotulo) {
  const std::string msg = std::string(rotulo) + " deve ser um número inteiro.";
  if (v.is_null()) return std::nullopt;
  if (v.is_number_integer() || v.is_number_unsigned()) return v.get<int64_t>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (d == std::floor(d) && std::fabs(d) < 2147483648.0) return static_cast<int64_t>(d);
    recusar(msg);
  }
  if (!v.is_string()) recusar(msg);
  std::string t = texto::aparar(v.get<std::string>());
  if (t.empty()) return std::nullopt;
  size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (i == t.size() || t.size() > 10 || t.find_first_not_of("0123456789", i) != std::string::npos)
    recusar(msg);
  return std::stoll(t);
}

bool numero_zero(const Json& v) {
  return v.is_number() && v.get<double>() == 0.0;
}

// Linhas de uma lista mandada, já limpas; as que não têm nenhum dos campos exigidos saem.
std::vector<std::map<std::string, std::optional<std::string>>> linhas_de(const Json& linhas,
                                                                        const Lista& l) {
  if (!linhas.is_array()) recusar(std::string("A lista de ") + l.chave + " deve ser uma lista.");
  std::vector<std::map<std::string, std::optional<std::string>>> saida;
  for (size_t i = 0; i < linhas.size(); ++i) {
    const Json& linha = linhas[i];
    if (!linha.is_object())
      recusar("Linha " + std::to_string(i + 1) + " inválida em " + l.chave + ".");
    std::map<std::string, std::optional<std::string>> vals;
    for (const CampoTexto& c : l.campos) vals[c.nome] = texto_limpo(campo_de(linha, c.nome), l.tabela, c);
    bool fica = false;
    for (const char* e : l.exigidos) fica = fica || vals[e].has_value();
    if (!fica) continue;
    if (!vals["tipo"]) vals["tipo"] = l.tipo_padrao;
    if (&l == &ENDERECOS && !vals["pais"]) vals["pais"] = "Brasil";
    saida.push_back(std::move(vals));
  }
  return saida;
}

// Uma coleção de todas as pessoas dadas: um IN para poucas; para muitas, a tabela inteira lida
// uma vez (um IN com um parâmetro por pessoa passaria do limite de parâmetros do SQLite).
std::map<int64_t, std::vector<Registro>> carregar_lista(Sessao& s, const char* tabela,
                                                        const std::vector<Valor>& ids,
                                                        const std::set<int64_t>& conjunto) {
  std::map<int64_t, std::vector<Registro>> mapa;
  auto q = s.consulta(tabela);
  if (ids.size() <= 500) q.onde_em("pessoa_id", ids);
  for (Registro& r : q.ordenar("id").todos()) {
    const int64_t dono = r.inteiro("pessoa_id");
    if (conjunto.count(dono)) mapa[dono].push_back(r);
  }
  return mapa;
}

std::vector<PessoaCompleta> completar(Sessao& s, std::vector<Registro> pessoas) {
  std::vector<PessoaCompleta> saida;
  if (pessoas.empty()) return saida;
  std::vector<Valor> ids;
  std::set<int64_t> conjunto;
  ids.reserve(pessoas.size());
  for (const Registro& p : pessoas) {
    ids.emplace_back(p.id());
    conjunto.insert(p.id());
  }
  auto enderecos = carregar_lista(s, "pessoa_enderecos", ids, conjunto);
  auto telefones = carregar_lista(s, "pessoa_telefones", ids, conjunto);
  auto emails = carregar_lista(s, "pessoa_emails", ids, conjunto);
  saida.reserve(pessoas.size());
  auto tirar = [](std::map<int64_t, std::vector<Registro>>& m, int64_t id) {
    auto it = m.find(id);
    return it == m.end() ? std::vector<Registro>{} : std::move(it->second);
  };
  for (Registro& p : pessoas) {
    const int64_t id = p.id();
    saida.push_back({std::move(p), tirar(enderecos, id), tirar(telefones, id), tirar(emails, id)});
  }
  return saida;
}

std::optional<std::string> papel_valido(const std::optional<std::string>& papel) {
  const std::optional<std::string> p = normalizar_papel(papel);
  if (!p) return std::nullopt;
  for (const Papel& x : PAPEIS)
    if (*p == x.nome) return std::string(x.campo);
  return std::nullopt;  // normalizar_papel já recusou o que não é um dos oito
}

}  // namespace

std::optional<std::string> normalizar_papel(const std::optional<std::string>& papel) {
  if (!papel) return std::nullopt;
  const std::string p = texto::minusculas(texto::aparar(*papel));
  if (p.empty()) return std::nullopt;
  for (const Papel& x : PAPEIS)
    if (p == x.nome) return p;
  recusar("Papel desconhecido: " + texto::aparar(*papel));
}

namespace {

// Quem ainda aponta para a pessoa, pelas referências que o catálogo declara (as listas
// possuídas saem com ela e não contam); a mesma regra e a mesma frase da exclusão dos cadastros.
void recusar_se_usada(Sessao& s, int64_t pessoa_id) {
  static const std::set<std::string> possuidas = {"pessoa_enderecos", "pessoa_telefones",
                                                  "pessoa_emails"};
  if (auto uso = cadastro::uso_que_impede_exclusao(s, "pessoas", pessoa_id, possuidas)) recusar(*uso);
}

// O filtro da lista: nome ou apelido contêm o termo (sem caixa, sem curingas), ou o documento é
// igual aos dígitos do termo. Sem dígitos o documento não entra: um padrão feito de pontuação
// acharia todo mundo. Uma só descrição para a lista de registros e para a dos resumos.
std::pair<std::string, std::vector<Valor>> condicao_filtro(std::string_view filtro, const char* prefixo) {
  const std::string termo = texto::aparar(filtro);
  if (termo.empty()) return {};
  const std::string dobrado = texto::chave_busca(termo);
  // O documento na forma gravada; um termo sem dígito não procura documento (nem "Ana" nem "-").
  const std::string digitos = documento::normalizar(termo);
  const std::string p(prefixo);
  std::string sql = "instr(chave_busca(" + p + "nome_razao_social), ?) > 0 OR instr(chave_busca(" + p +
                    "apelido_nome_fantasia), ?) > 0";
  std::vector<Valor> params{Valor(dobrado), Valor(dobrado)};
  if (std::any_of(digitos.begin(), digitos.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    sql += " OR " + p + "cpf_cnpj = ?";
    params.emplace_back(digitos);
  }
  return {sql, params};
}

std::string texto_ou_vazio(const Registro& r, const char* coluna) { return r.texto(coluna); }

Json lista_json(const std::vector<Registro>& linhas, const Lista& l) {
  Json a = Json::array();
  for (const Registro& r : linhas) {
    Json j = Json::object();
    for (const CampoTexto& c : l.campos) j[c.nome] = texto_ou_vazio(r, c.nome);
    if (&l == &ENDERECOS && r.nulo("pais")) j["pais"] = "Brasil";
    a.push_back(std::move(j));
  }
  return a;
}

}  // namespace

std::optional<std::string> normalizar_documento(std::string_view documento) {
  // CPF só de dígitos; CNPJ numérico ou alfanumérico (12 letras ou dígitos e 2 dígitos), em
  // maiúsculas. Dígitos verificadores errados não recusam: viram o aviso da gravação.
  std::string d = documento::normalizar(documento);
  if (d.empty()) return std::nullopt;
  if (!documento::forma_cpf(d) && !documento::forma_cnpj(d)) recusar(DOCUMENTO_INVALIDO);
  return d;
}

std::string aviso_documento(const Registro& pessoa) { return documento::aviso(pessoa.texto("cpf_cnpj")); }

std::string descrever_papeis(const Registro& pessoa) {
  std::string s;
  for (const Papel& p : PAPEIS)
    if (pessoa.booleano(p.campo)) s += (s.empty() ? "" : ", ") + std::string(p.rotulo);
  return s.empty() ? "cadastro" : s;
}

std::vector<PessoaCompleta> listar(Sessao& s, std::optional<std::string> papel,
                                   std::string_view filtro, bool incluir_inativos) {
  const std::optional<std::string> bandeira = papel_valido(papel);
  auto q = s.consulta("pessoas");
  if (bandeira) q.onde(*bandeira, "=", true);
  auto [condicao, params] = condicao_filtro(filtro, "");
  if (!condicao.empty()) q.onde_sql(condicao, params);
  if (!incluir_inativos) q.onde("ativo", "=", true);
  q.ordenar("nome_razao_social").ordenar("id");
  return completar(s, q.todos());
}

Json listar_resumos(Sessao& s, std::optional<std::string> papel, std::string_view filtro,
                    bool incluir_inativos) {
  // As mesmas linhas e a mesma ordem de listar; do resto só o que o resumo mostra: o primeiro
  // telefone, e-mail e endereço de cada pessoa, pelos índices de pessoa_id.
  const std::optional<std::string> bandeira = papel_valido(papel);
  std::string sql =
      "SELECT p.id, p.nome_razao_social, p.apelido_nome_fantasia, p.cpf_cnpj, p.pessoa_fisica, "
      "(SELECT numero FROM pessoa_telefones t WHERE t.pessoa_id = p.id ORDER BY t.id LIMIT 1), "
      "(SELECT endereco FROM pessoa_emails m WHERE m.pessoa_id = p.id ORDER BY m.id LIMIT 1), "
      "(SELECT CASE WHEN ifnull(cidade, '') = '' THEN '' ELSE cidade || ' / ' || ifnull(uf, '') END "
      "FROM pessoa_enderecos e WHERE e.pessoa_id = p.id ORDER BY e.id LIMIT 1), p.ativo";
  for (const Papel& x : PAPEIS) sql += std::string(", p.") + x.campo;
  sql += " FROM pessoas p WHERE 1";
  // A bandeira só vira nome de coluna depois de achada entre os oito papéis.
  if (bandeira) sql += " AND p." + *bandeira + " = 1";
  auto [condicao, params] = condicao_filtro(filtro, "p.");
  if (!condicao.empty()) sql += " AND (" + condicao + ")";
  if (!incluir_inativos) sql += " AND p.ativo = 1";
  sql += " ORDER BY chave_busca(p.nome_razao_social), p.nome_razao_social, p.id";
  database::ResultadoSql r = s.consultar(sql, params);
  auto texto_de = [](const Valor& v) {
    if (auto* t = std::get_if<std::string>(&v)) return *t;
    if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    return std::string();
  };
  auto verdade_de = [](const Valor& v) { return std::holds_alternative<int64_t>(v) && std::get<int64_t>(v) != 0; };
  Json lista = Json::array();
  for (const auto& l : r.linhas) {
    Json j = Json::object();
    j["id"] = std::get<int64_t>(l[0]);
    j["nome_razao_social"] = texto_de(l[1]);
    j["apelido_nome_fantasia"] = texto_de(l[2]);
    j["cpf_cnpj"] = texto_de(l[3]);
    j["pessoa_fisica"] = verdade_de(l[4]);
    j["telefone"] = texto_de(l[5]);
    j["email"] = texto_de(l[6]);
    j["cidade_uf"] = texto_de(l[7]);
    std::string papeis;
    for (size_t k = 0; k < PAPEIS.size(); ++k)
      if (verdade_de(l[9 + k])) papeis += (papeis.empty() ? "" : ", ") + std::string(PAPEIS[k].rotulo);
    j["papeis"] = papeis.empty() ? "cadastro" : papeis;
    j["ativo"] = verdade_de(l[8]);
    lista.push_back(std::move(j));
  }
  return lista;
}

PessoaCompleta obter(Sessao& s, int64_t pessoa_id) {
  auto p = pessoa_id > 0 ? s.obter("pessoas", pessoa_id) : std::nullopt;
  if (!p) recusar(NAO_ENCONTRADO);
  return std::move(completar(s, {*p}).front());
}

PessoaCompleta salvar(Sessao& s, const Json& dados) {
  if (!dados.is_object()) recusar("Dados inválidos para Pessoa.");
  try {
    const int64_t id = id_dos_dados(dados);

    // 1. Nome.
    const Json nome_cru = campo_de(dados, "nome_razao_social");
    const std::string nome =
        nome_cru.is_string() ? texto::aparar(nome_cru.get<std::string>()) : texto::aparar(detail::texto_cru(nome_cru));
    if (nome.empty()) recusar("O campo Nome / Razão Social é obrigatório.");
    if (texto::comprimento(nome) > 150) recusar("Nome / Razão Social deve ter no máximo 150 caracteres.");

    // 2. Documento, e a duplicidade lida dentro da transação que vai gravar.
    const Json doc_cru = campo_de(dados, "cpf_cnpj");
    const std::optional<std::string> documento = normalizar_documento(detail::texto_cru(doc_cru));
    s.iniciar_escrita();
    if (documento) {
      auto q = s.consulta("pessoas").onde("cpf_cnpj", "=", *documento);
      if (id) q.onde("id", "<>", id);
      if (auto outra = q.ordenar("id").primeiro())
        recusar("CPF/CNPJ já cadastrado como " + descrever_papeis(*outra) + " (\u201C" +
                outra->texto("nome_razao_social") + "\u201D).");
    }

    // 3. Limite de crédito, pela mesma regra da página dos demais valores: com vírgula, os
    // pontos de milhar saem ("1.234,56" é 1234.56 e não uma recusa).
    const Json lim_cru = campo_de(dados, "limite_credito");
    std::string lim = texto::aparar(detail::texto_cru(lim_cru));
    if (lim_cru.is_boolean() || lim_cru.is_object() || lim_cru.is_array()) lim = "x";
    if (lim.empty()) lim = "0";
    std::optional<Decimal> limite = Decimal::tentar_pagina(lim);
    if (!limite || !limite->cabe_em(18, 2)) recusar("Limite de crédito inválido.");
    if (limite->sinal() < 0) recusar("Limite de crédito não pode ser negativo.");

    // Os demais valores, conferidos antes de qualquer escrita.
    const std::optional<int64_t> contribuinte =
        inteiro_de(campo_de(dados, "tipo_contribuinte"), "Tipo de contribuinte");
    const Json regime_cru = campo_de(dados, "regime_tributario");
    std::optional<int64_t> regime = inteiro_de(regime_cru, "Regime tributário");
    if (numero_zero(regime_cru)) regime = std::nullopt;  // o número 0 é "não informado"; o texto "0" vale

    std::optional<Instante> aniversario;
    const Json aniv_cru = campo_de(dados, "aniversario");
    if (!aniv_cru.is_null()) {
      if (!aniv_cru.is_string()) recusar("Data inválida (use AAAA-MM-DD).");
      const std::string t = texto::aparar(aniv_cru.get<std::string>());
      if (!t.empty()) {
        aniversario = Instante::tentar_iso(t);
        if (!aniversario) recusar("Data inválida (use AAAA-MM-DD).");
        aniversario = aniversario->com_zona(false);
      }
    }

    std::map<std::string, std::optional<std::string>> textos;
    for (const CampoTexto& c : TEXTOS_PESSOA) textos[c.nome] = texto_limpo(campo_de(dados, c.nome), "pessoas", c);

    std::map<const Lista*, std::vector<std::map<std::string, std::optional<std::string>>>> listas;
    for (const Lista* l : LISTAS)
      if (dados.contains(l->chave)) listas[l] = linhas_de(dados[l->chave], *l);

    // 4. A pessoa.
    std::optional<Registro> p;
    if (id) {
      p = s.obter("pessoas", id);
      if (!p) recusar(NAO_ENCONTRADO);
    } else {
      p = s.novo("pessoas");
    }

    // 5. Todo campo escalar reescrito; chave ausente vale o seu valor vazio.
    p->definir("nome_razao_social", nome);
    for (auto& [campo, v] : textos) p->definir(campo, v ? Valor(*v) : Valor(Nulo{}));
    p->definir("cpf_cnpj", documento ? Valor(*documento) : Valor(Nulo{}));
    const Json fisica = campo_de(dados, "pessoa_fisica");
    p->definir("pessoa_fisica", fisica.is_null() ? true : detail::verdade(fisica));
    p->definir("estrangeiro", detail::verdade(campo_de(dados, "estrangeiro")));
    const Json ativo = campo_de(dados, "ativo");
    p->definir("ativo", ativo.is_null() ? true : detail::verdade(ativo));
    p->definir("tipo_contribuinte", contribuinte.value_or(0));
    p->definir("regime_tributario", regime.value_or(1));
    for (const Papel& x : PAPEIS) p->definir(x.campo, detail::verdade(campo_de(dados, x.campo)));
    p->definir("aniversario", aniversario ? Valor(*aniversario) : Valor(Nulo{}));
    p->definir("limite_credito", *limite);
    s.flush();

    // 6. Listas mandadas substituem as gravadas, na ordem em que vieram.
    for (auto& [l, linhas] : listas) {
      for (Registro& antigo : s.consulta(l->tabela).onde("pessoa_id", "=", p->id()).todos()) s.excluir(antigo);
      s.flush();
      for (auto& vals : linhas) {
        Registro r = s.novo(l->tabela);
        r.definir("pessoa_id", p->id());
        for (auto& [campo, v] : vals)
          if (v) r.definir(campo, *v);
      }
    }

    // 7.
    s.commit();
    return obter(s, p->id());
  } catch (...) {
    s.rollback();
    throw;
  }
}

PessoaCompleta definir_ativo(Sessao& s, int64_t pessoa_id, bool ativo) {
  try {
    s.iniciar_escrita();
    PessoaCompleta p = obter(s, pessoa_id);
    p.pessoa.definir("ativo", ativo);
    s.commit();
    return p;
  } catch (...) {
    s.rollback();
    throw;
  }
}

void excluir(Sessao& s, int64_t pessoa_id) {
  try {
    s.iniciar_escrita();
    PessoaCompleta p = obter(s, pessoa_id);
    recusar_se_usada(s, pessoa_id);
    for (auto* lista : {&p.enderecos, &p.telefones, &p.emails})
      for (Registro& r : *lista) s.excluir(r);
    s.excluir(p.pessoa);
    s.commit();
  } catch (...) {
    s.rollback();
    throw;
  }
}

Json resumo_json(const PessoaCompleta& pc) {
  const Registro& p = pc.pessoa;
  Json j = Json::object();
  j["id"] = p.id();
  j["nome_razao_social"] = p.texto("nome_razao_social");
  j["apelido_nome_fantasia"] = p.texto("apelido_nome_fantasia");
  j["cpf_cnpj"] = p.texto("cpf_cnpj");
  j["pessoa_fisica"] = p.booleano("pessoa_fisica");
  j["telefone"] = pc.telefones.empty() ? std::string() : pc.telefones.front().texto("numero");
  j["email"] = pc.emails.empty() ? std::string() : pc.emails.front().texto("endereco");
  std::string cidade_uf;
  if (!pc.enderecos.empty()) {
    const Registro& e = pc.enderecos.front();
    if (!e.texto("cidade").empty()) cidade_uf = e.texto("cidade") + " / " + e.texto("uf");
  }
  j["cidade_uf"] = cidade_uf;
  j["papeis"] = descrever_papeis(p);
  j["ativo"] = p.booleano("ativo");
  return j;
}

Json completo_json(const PessoaCompleta& pc) {
  const Registro& p = pc.pessoa;
  Json j = resumo_json(pc);
  j["ie_rg"] = p.texto("ie_rg");
  j["tipo_contribuinte"] = p.inteiro("tipo_contribuinte");
  j["regime_tributario"] = p.inteiro("regime_tributario");
  auto aniv = p.instante("aniversario");
  j["aniversario"] = aniv ? aniv->data().iso() : std::string();
  j["estrangeiro"] = p.booleano("estrangeiro");
  for (const char* c : {"inscricao_municipal", "suframa", "cnae", "natureza_juridica", "rntrc",
                        "website", "observacoes"})
    j[c] = p.texto(c);
  j["limite_credito"] = p.decimal("limite_credito").para_double();
  j["telefones"] = lista_json(pc.telefones, TELEFONES);
  j["emails"] = lista_json(pc.emails, EMAILS);
  j["enderecos"] = lista_json(pc.enderecos, ENDERECOS);
  for (const Papel& x : PAPEIS) j[x.campo] = p.booleano(x.campo);
  return j;
}

}  // namespace quelta::pessoa_service
