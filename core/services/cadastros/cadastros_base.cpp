// Entradas dos cadastros básicos: categorias de produto, serviços, compromissos, tarefas,
// contratos (com a tabela de itens), tarefas de faturamento (com os contratos faturados), formas
// de pagamento e condições de crediário. Nenhuma tem serviço próprio: o motor faz tudo a partir
// destas descrições; a árvore das categorias tem a sua regra pendurada aqui.
#include <set>

#include "core/database/sessao.hpp"
#include "core/services/cadastros/cadastro_regras.hpp"
#include "core/services/cadastros_areas.hpp"

namespace quelta::cadastro {

namespace {

// Wraps the literal in std::string before building the Valor, so a default is held as text; a bare
// const char* also converts to bool. The pointer must not be null, since std::string is built
// straight from it.
Valor txt(const char* s) { return Valor(std::string(s)); }
// The int64_t parameter widens plain literals, so num(5) holds the same type that converter
// returns for an "inteiro" field.
Valor num(int64_t v) { return Valor(v); }

// Uses each name as both stored value and label, leaving `exige` empty. Rewording an entry
// therefore changes what is saved, not just what is shown. A list that needs a separate label is
// written as {value, label} pairs instead.
std::vector<Opcao> simples(std::initializer_list<const char*> nomes) {
  std::vector<Opcao> o;
  for (const char* n : nomes) o.push_back({n, n});
  return o;
}

// Differs from the task list below in one entry: "Serviço" here, "Operacional" there. The default
// "Geral" of the `categoria` field has to stay in the list, because converter accepts only listed
// values.
const std::vector<Opcao> CATEGORIAS_COMPROMISSO = simples(
    {"Contabilidade", "Federal", "Estadual", "Municipal", "Financeiro", "Serviço", "Geral"});
// Dropping an entry affects rows already saved with it: when the form sends that value back,
// converter finds no match and refuses it with "Valor inválido em Categoria: ...".
const std::vector<Opcao> CATEGORIAS_TAREFA = simples(
    {"Contabilidade", "Federal", "Estadual", "Municipal", "Financeiro", "Operacional", "Geral"});
// Has "Nenhuma" and "Semanal", which the contract list below lacks: a commitment may happen just
// once, while a contract is given a cycle of a month or longer.
const std::vector<Opcao> RECORRENCIAS = simples(
    {"Nenhuma", "Semanal", "Mensal", "Bimestral", "Trimestral", "Semestral", "Anual"});
const std::vector<Opcao> PERIODICIDADES =
    simples({"Mensal", "Bimestral", "Trimestral", "Semestral", "Anual"});
// The codes are text, so the field's default is txt("1") and not num(1). If the page sends "3" or
// the number 3, converter compares the text "3" and returns it; para_coluna then turns it into the
// integer 3 when the destination column is an integer one.
const std::vector<Opcao> EXIGIBILIDADES = {
    {"1", "Exigível"},       {"2", "Não incidência"},
    {"3", "Isenção"},        {"4", "Exportação"},
    {"5", "Imunidade"},      {"6", "Suspensa por decisão judicial"},
    {"7", "Suspensa por processo administrativo"}};
// Only the first member of each pair is compared and saved. The label can be reworded without
// touching stored rows, whereas changing "PorItens" would leave old rows with a value the select
// no longer accepts.
const std::vector<Opcao> TIPOS_VALOR = {
    {"Fixo", "Valor fixo"}, {"PorItens", "Por itens"}, {"Livre", "Livre"}};
// Feeds the contract's `status` field, which is separate from the boolean `ativo` that contracts
// also carry: neither value is derived from the other here, so a contract can be "Encerrado" and
// still have `ativo` true.
const std::vector<Opcao> SITUACOES_CONTRATO = simples({"Ativo", "Suspenso", "Encerrado", "Cancelado"});
// The default of the billing task's `tipo` field is the stored value "NfseComBoleto", not the
// label; a default written as the label would not match any option when the form sent it back.
const std::vector<Opcao> TIPOS_FATURAMENTO = {{"NfseComBoleto", "NFS-e com boleto"},
                                              {"SomenteNfse", "Somente NFS-e"},
                                              {"SomenteBoleto", "Somente boleto"}};
// The names carry no accents, and through simples the labels don't either. To show an accented
// label and keep the stored value, the entry has to become a {value, label} pair.
const std::vector<Opcao> TIPOS_MEIO_PAGAMENTO = simples(
    {"Dinheiro", "Cartao Credito", "Cartao Debito", "Pix", "Crediario", "Vale", "Outros"});
// Options for the `modelo` field of tasks. The stored values have no hyphen and the labels do, so
// defaults and comparisons must use "NFe", not "NF-e".
const std::vector<Opcao> MODELOS_FISCAIS = {{"NFe", "NF-e"}, {"NFCe", "NFC-e"}, {"NFSe", "NFS-e"}};
// The third member of "Selecionar" is `exige`: the choice depends on at least one active record
// under the "terminais" reference. campo_json passes that key on to the page, while converter
// matches on the value alone. The entry that uses this list also hangs
// regras::exigir_terminais_selecionados on the save.
const std::vector<Opcao> ESCOPOS = {{"Todos", "Todos os PDVs"}, {"Selecionar", "Selecionar PDVs", "terminais"}};

// Copied into each entry that lists it. converter handles a "booleano" before its empty check, so
// an absent value becomes false, never null, and `padrao` is not consulted there: the default true
// reaches the page through campo_json.
const Campo ATIVO{.nome = "ativo", .rotulo = "Ativo", .tipo = "booleano", .padrao = true};
// Same `ativo` attribute as ATIVO; only the label changes, to agree with feminine titles such as
// "Tarefa" and "Condição de Crediário".
const Campo ATIVA{.nome = "ativo", .rotulo = "Ativa", .tipo = "booleano", .padrao = true};

// Leaves the other attributes at their defaults: the field goes in section "Geral" and is
// optional, so a blank text is converted to null, not to an empty string.
Campo area_texto(const char* nome, const char* rotulo) {
  return {.nome = nome, .rotulo = rotulo, .tipo = "textarea", .largura = 2};
}

// A árvore de categorias não pode fechar um ciclo: o pai escolhido tem de existir e não pode
// ser a própria categoria nem uma das suas descendentes (subir pelos pais a partir do escolhido
// não pode chegar a ela). Um ciclo já gravado por outro caminho não prende a subida.
void regras_categoria(Sessao& s, Registro& r, const Convertidos&, int64_t id) {
  // The parent is read from the record itself; the converted values arrive in an unnamed parameter
  // and are not used.
  const std::optional<int64_t> pai = r.inteiro_ou_nulo("categoria_pai_id");
  // No parent means a root category, which cannot close a cycle, so the save goes on without a
  // query.
  if (!pai) return;
  // Must come before the climb, which compares only the parents it reads and not its starting
  // point. If category 5, stored as a root, chose itself, the loop would read a null parent for 5
  // and end without refusing. An `id` of 0 has no stored row to compare with, so the check is
  // skipped.
  if (id != 0 && *pai == id) throw CadastroInvalidoError("Uma categoria não pode ser pai dela mesma.");
  // Ids already climbed through. With 4 and 7 stored as parents of each other, starting at 4
  // visits 4 and 7; inserting 4 again then fails and ends the loop, and the choice is accepted
  // unless `id` was met on the way.
  std::set<int64_t> vistos;
  std::optional<int64_t> atual = pai;
  // Tells a missing chosen parent, which is an error of this save, from a missing ancestor further
  // up, which was already in the stored data.
  bool primeiro = true;
  // The order of the two tests matters: `atual` is dereferenced only after it is known to hold an
  // id. The insertion is also the cycle test, since `second` is false for an id already seen.
  while (atual && vistos.insert(*atual).second) {
    // Runs one query per level, so the cost grows with the depth of the tree. There is no filter
    // on `ativo`, so an inactive category is still accepted as a parent.
    auto linha = s.consultar("SELECT categoria_pai_id FROM categorias WHERE id = ?", {Valor(*atual)});
    if (linha.linhas.empty()) {
      if (primeiro) throw CadastroInvalidoError("Categoria pai não encontrada.");
      // An ancestor with no row ends the chain: nothing above it can lead back to `id`, so the
      // save is not refused for an old dangling reference.
      return;
    }
    primeiro = false;
    // Both front() calls are valid because the empty result was handled above and the query
    // selects exactly one column. The reference points into `linha`, so it must not outlive this
    // iteration; `atual` takes a copy.
    const Valor& v = linha.linhas.front().front();
    // A null parent, like any value that is not an int64_t, becomes nullopt and ends the climb at
    // the root.
    atual = std::holds_alternative<int64_t>(v) ? std::optional<int64_t>(std::get<int64_t>(v))
                                               : std::nullopt;
    // Take 5 as a child of 2 and 9 as a child of 5. Giving 2 the parent 9 reads 5 as the parent of
    // 9, then 2 as the parent of 5, which equals `id` and is refused. An empty `atual` never
    // equals an id, so reaching the root passes.
    if (id != 0 && atual == id)
      throw CadastroInvalidoError("Uma categoria não pode ter como pai uma de suas subcategorias.");
  }
}

}  // namespace

// Describes the child tables of the entries below. Each `chave` joins the parent's key to the name
// in its `filhos` list, so "contratos.itens" serves {"itens"} of "contratos"; renaming one side
// requires renaming the other. `ordem` is among the contract item's `campos` and is its
// `campo_posicao`, but has no column in `grade`, so it is not a cell the user fills in. Billing
// task items declare no position field.
std::vector<Filho> filhos_base() {
  return {
      Filho{.chave = "contratos.itens",
            .modelo = "itens_contrato",
            .chave_pai = "contrato_id",
            .campos = {"descricao", "unidade", "preco_unitario", "quantidade_contratada", "ordem"},
            .campo_posicao = "ordem",
            .campo_exigido = "descricao",
            .rotulo = "Itens",
            .grade = {{.nome = "descricao", .rotulo = "Descrição", .obrigatorio = true},
                      {.nome = "unidade", .rotulo = "Unidade", .padrao = txt("UN")},
                      {.nome = "preco_unitario", .rotulo = "Preço unitário", .tipo = "moeda"},
                      {.nome = "quantidade_contratada", .rotulo = "Quantidade", .tipo = "decimal"}}},
      Filho{.chave = "tarefas_faturamento.itens",
            .modelo = "tarefa_faturamento_itens",
            .chave_pai = "tarefa_faturamento_id",
            .campos = {"contrato_id"},
            .campo_exigido = "contrato_id",
            .rotulo = "Contratos",
            .grade = {{.nome = "contrato_id", .rotulo = "Contrato", .tipo = "referencia",
                       .obrigatorio = true, .referencia = "contratos"}}},
  };
}

// Builds a fresh vector on each call, copying the constants above; those are initialised at run
// time, so it must not be called from another file's static initialiser. Names in `colunas`,
// `ordenar_por` and `campos_busca` must match a `nome` in the same entry's `campos`. Limits are
// inclusive: `dia_vencimento` accepts 28 and refuses 29, so the day exists in every month, while a
// task's `dia_execucao` goes up to 31. `percentual_entrada` needs no `minimo`, because converter
// already refuses negative decimals. Designated initialisers must keep the declaration order of
// the struct.
std::vector<Cadastro> cadastros_base() {
  return {
      Cadastro{
          .chave = "categorias",
          .modelo = "categorias",
          .titulo = "Gerenciar Categorias",
          .singular = "Categoria",
          .campo_rotulo = "nome",
          .campos =
              {
                  {.nome = "nome", .rotulo = "Nome", .obrigatorio = true, .largura = 2},
                  {.nome = "cor", .rotulo = "Cor (HEX)", .padrao = txt("#1E3A5F")},
                  {.nome = "categoria_pai_id", .rotulo = "Categoria pai", .tipo = "referencia",
                   .referencia = "categorias"},
                  area_texto("descricao", "Descrição"),
                  ATIVO,
              },
          .colunas = {"nome", "categoria_pai_id", "cor", "descricao"},
          .ordenar_por = "nome",
          .campos_busca = {"nome", "descricao"},
          .regras_especificas = regras_categoria,
          .validar_regras = regras::validar_categorias,
      },
      Cadastro{
          .chave = "servicos",
          .modelo = "servicos",
          .titulo = "Gerenciar Serviços",
          .singular = "Serviço",
          .campo_rotulo = "descricao",
          .campos =
              {
                  {.nome = "codigo", .rotulo = "Código", .obrigatorio = true},
                  {.nome = "descricao", .rotulo = "Descrição", .obrigatorio = true, .largura = 2},
                  {.nome = "valor_padrao", .rotulo = "Valor padrão (R$)", .tipo = "moeda"},
                  {.nome = "item_lista_servico", .rotulo = "Item LC 116/2003",
                   .secao = "Fiscal (NFS-e)"},
                  {.nome = "codigo_tributacao_municipio", .rotulo = "Cód. tributação município",
                   .secao = "Fiscal (NFS-e)"},
                  {.nome = "cnae_servico", .rotulo = "CNAE", .secao = "Fiscal (NFS-e)"},
                  {.nome = "aliquota_iss", .rotulo = "Alíquota ISS (%)", .tipo = "percentual",
                   .secao = "Fiscal (NFS-e)"},
                  {.nome = "iss_retido_padrao", .rotulo = "ISS retido por padrão",
                   .tipo = "booleano", .secao = "Fiscal (NFS-e)"},
                  {.nome = "exigibilidade", .rotulo = "Exigibilidade do ISS", .tipo = "select",
                   .opcoes = EXIGIBILIDADES, .secao = "Fiscal (NFS-e)", .padrao = txt("1")},
                  area_texto("descricao_complementar", "Descrição complementar"),
                  ATIVO,
              },
          .colunas = {"codigo", "descricao", "valor_padrao", "aliquota_iss", "item_lista_servico"},
          .ordenar_por = "descricao",
          .campos_busca = {"codigo", "descricao"},
      },
      Cadastro{
          .chave = "compromissos",
          .modelo = "compromissos",
          .titulo = "Gerenciar Compromissos",
          .singular = "Compromisso",
          .campo_rotulo = "titulo",
          .campos =
              {
                  {.nome = "titulo", .rotulo = "Título", .obrigatorio = true, .largura = 2},
                  {.nome = "categoria", .rotulo = "Categoria", .tipo = "select",
                   .opcoes = CATEGORIAS_COMPROMISSO, .padrao = txt("Geral")},
                  {.nome = "orgao", .rotulo = "Órgão / referência"},
                  {.nome = "data_vencimento", .rotulo = "Vencimento", .tipo = "data",
                   .obrigatorio = true},
                  {.nome = "recorrencia", .rotulo = "Recorrência", .tipo = "select",
                   .opcoes = RECORRENCIAS, .padrao = txt("Nenhuma")},
                  {.nome = "valor", .rotulo = "Valor (R$)", .tipo = "moeda"},
                  {.nome = "dias_antecedencia_alerta", .rotulo = "Alertar com (dias)",
                   .tipo = "inteiro", .padrao = num(5), .minimo = 0, .maximo = 365},
                  {.nome = "concluido", .rotulo = "Concluído", .tipo = "booleano"},
                  area_texto("descricao", "Descrição"),
                  area_texto("observacao", "Observação"),
                  ATIVO,
              },
          .colunas = {"titulo", "categoria", "orgao", "data_vencimento", "recorrencia", "valor"},
          .ordenar_por = "data_vencimento",
          .campos_busca = {"titulo", "orgao", "descricao"},
      },
      Cadastro{
          .chave = "tarefas",
          .modelo = "tarefas",
          .titulo = "Gerenciar Tarefas",
          .singular = "Tarefa",
          .campo_rotulo = "titulo",
          .campos =
              {
                  {.nome = "titulo", .rotulo = "Título", .obrigatorio = true, .largura = 2},
                  {.nome = "categoria", .rotulo = "Categoria", .tipo = "select",
                   .opcoes = CATEGORIAS_TAREFA, .padrao = txt("Geral")},
                  {.nome = "modelo", .rotulo = "Modelo", .tipo = "select", .opcoes = MODELOS_FISCAIS,
                   .padrao = txt("NFe")},
                  {.nome = "responsavel", .rotulo = "Responsável / setor"},
                  {.nome = "dia_execucao", .rotulo = "Dia de execução", .tipo = "inteiro",
                   .padrao = num(1), .minimo = 1, .maximo = 31},
                  {.nome = "intervalo_meses", .rotulo = "Intervalo (meses)", .tipo = "inteiro",
                   .padrao = num(1), .minimo = 1, .maximo = 12},
                  {.nome = "valor", .rotulo = "Valor (R$)", .tipo = "moeda"},
                  {.nome = "dias_antecedencia_alerta", .rotulo = "Alertar com (dias)",
                   .tipo = "inteiro", .padrao = num(3), .minimo = 0, .maximo = 365},
                  {.nome = "concluida", .rotulo = "Concluída", .tipo = "booleano"},
                  area_texto("descricao", "Descrição"),
                  area_texto("observacao", "Observação"),
                  ATIVA,
              },
          .colunas = {"titulo", "categoria", "modelo", "responsavel", "dia_execucao",
                      "intervalo_meses"},
          .ordenar_por = "titulo",
          .campos_busca = {"titulo", "responsavel", "descricao"},
      },
      Cadastro{
          .chave = "contratos",
          .modelo = "contratos",
          .titulo = "Gerenciar Contratos",
          .singular = "Contrato",
          .campo_rotulo = "titulo",
          .campos =
              {
                  {.nome = "titulo", .rotulo = "Título", .obrigatorio = true, .largura = 2},
                  {.nome = "pessoa_id", .rotulo = "Cliente", .tipo = "referencia",
                   .obrigatorio = true, .referencia = "pessoas:cliente", .largura = 2},
                  {.nome = "tipo_valor", .rotulo = "Tipo de valor", .tipo = "select",
                   .opcoes = TIPOS_VALOR, .padrao = txt("Fixo")},
                  {.nome = "valor", .rotulo = "Valor por ciclo (R$)", .tipo = "moeda"},
                  {.nome = "periodicidade", .rotulo = "Periodicidade", .tipo = "select",
                   .opcoes = PERIODICIDADES, .padrao = txt("Mensal")},
                  {.nome = "dia_vencimento", .rotulo = "Dia de vencimento", .tipo = "inteiro",
                   .padrao = num(1), .minimo = 1, .maximo = 28},
                  {.nome = "data_inicio", .rotulo = "Início", .tipo = "data"},
                  {.nome = "data_fim", .rotulo = "Fim", .tipo = "data"},
                  {.nome = "status", .rotulo = "Situação", .tipo = "select",
                   .opcoes = SITUACOES_CONTRATO, .padrao = txt("Ativo")},
                  {.nome = "automacao_ativa", .rotulo = "Automação (NFS-e + boleto + e-mail)",
                   .tipo = "booleano", .secao = "Automação", .largura = 2},
                  {.nome = "servico_id", .rotulo = "Serviço da NFS-e", .tipo = "referencia",
                   .referencia = "servicos", .secao = "Automação", .largura = 2},
                  {.nome = "aliquota_iss_override", .rotulo = "Alíquota ISS (sobrepõe o serviço)",
                   .tipo = "percentual", .secao = "Automação"},
                  {.nome = "texto_resumo_trabalho", .rotulo = "Discriminação da NFS-e / e-mail",
                   .tipo = "textarea", .secao = "Automação", .largura = 2},
                  area_texto("descricao", "Descrição"),
                  area_texto("observacao", "Observação"),
                  ATIVO,
              },
          .colunas = {"titulo", "pessoa_id", "tipo_valor", "valor", "periodicidade", "status"},
          .ordenar_por = "titulo",
          .filhos = {"itens"},
          .campos_busca = {"titulo", "descricao"},
          .validar_regras = regras::validar_contratos,
      },
      Cadastro{
          .chave = "tarefas_faturamento",
          .modelo = "tarefas_faturamento",
          .titulo = "Gerenciar Tarefas de Faturamento",
          .singular = "Tarefa de Faturamento",
          .campo_rotulo = "nome",
          .campos =
              {
                  {.nome = "nome", .rotulo = "Nome", .obrigatorio = true, .largura = 2},
                  {.nome = "tipo", .rotulo = "Tipo", .tipo = "select", .opcoes = TIPOS_FATURAMENTO,
                   .padrao = txt("NfseComBoleto")},
                  {.nome = "dia_execucao", .rotulo = "Dia de execução", .tipo = "inteiro",
                   .padrao = num(5), .minimo = 1, .maximo = 28},
                  {.nome = "competencia_atual", .rotulo = "Competência", .tipo = "data"},
                  {.nome = "ultima_execucao", .rotulo = "Última execução", .tipo = "data",
                   .somente_leitura = true},
                  area_texto("observacao", "Observação"),
                  ATIVA,
              },
          .colunas = {"nome", "tipo", "dia_execucao", "ultima_execucao"},
          .ordenar_por = "nome",
          .filhos = {"itens"},
          .campos_busca = {"nome", "observacao"},
      },
      Cadastro{
          .chave = "formas_pagamento",
          .modelo = "meios_pagamento",
          .titulo = "Gerenciar Formas de Pagamento",
          .singular = "Forma de Pagamento",
          .campo_rotulo = "nome",
          .campos =
              {
                  {.nome = "nome", .rotulo = "Nome", .obrigatorio = true, .largura = 2},
                  {.nome = "tipo", .rotulo = "Tipo", .tipo = "select",
                   .opcoes = TIPOS_MEIO_PAGAMENTO, .padrao = txt("Dinheiro")},
                  {.nome = "ordem", .rotulo = "Ordem no PDV", .tipo = "inteiro", .padrao = num(0),
                   .minimo = 0, .maximo = 99},
                  {.nome = "aceita_parcelas", .rotulo = "Aceita parcelas", .tipo = "booleano"},
                  {.nome = "escopo", .rotulo = "PDVs que aceitam", .tipo = "select",
                   .opcoes = ESCOPOS, .secao = "Disponibilidade", .largura = 2,
                   .padrao = txt("Todos")},
                  {.nome = "terminais", .rotulo = "PDVs selecionados", .tipo = "terminais",
                   .referencia = "terminais", .secao = "Disponibilidade", .largura = 2},
                  ATIVA,
              },
          .colunas = {"ordem", "nome", "tipo", "aceita_parcelas"},
          .ordenar_por = "ordem",
          .campos_busca = {"nome"},
          .regras_especificas = regras::exigir_terminais_selecionados,
      },
      Cadastro{
          .chave = "condicoes_pagamento",
          .modelo = "condicoes_pagamento",
          .titulo = "Gerenciar Condições de Crediário",
          .singular = "Condição de Crediário",
          .campo_rotulo = "nome",
          .campos =
              {
                  {.nome = "nome", .rotulo = "Nome", .obrigatorio = true, .largura = 2},
                  {.nome = "numero_parcelas", .rotulo = "Nº de parcelas", .tipo = "inteiro",
                   .padrao = num(1), .minimo = 1, .maximo = 99},
                  {.nome = "primeiro_vencimento_dias", .rotulo = "1º vencimento (dias)",
                   .tipo = "inteiro", .padrao = num(30), .minimo = 0, .maximo = 365},
                  {.nome = "intervalo_dias", .rotulo = "Intervalo entre parcelas (dias)",
                   .tipo = "inteiro", .padrao = num(30), .minimo = 1, .maximo = 365},
                  {.nome = "taxa_juros_mensal", .rotulo = "Juros ao mês (%)", .tipo = "percentual"},
                  {.nome = "percentual_entrada", .rotulo = "Entrada (%)", .tipo = "percentual",
                   .maximo = 100},
                  ATIVA,
              },
          .colunas = {"nome", "numero_parcelas", "primeiro_vencimento_dias", "intervalo_dias",
                      "taxa_juros_mensal", "percentual_entrada"},
          .ordenar_por = "nome",
          .campos_busca = {"nome"},
      },
  };
}

}  // namespace quelta::cadastro
