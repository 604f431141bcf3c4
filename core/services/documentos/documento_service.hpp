// Motor declarativo de documentos: cada tipo de documento (pedido, orçamento, ordem de serviço,
// ordem de faturamento, e depois títulos, boletos, remessas e notas) é uma entrada `Documento`
// escrita como dados, ao lado dos `Campo`s dos cadastros. Daqui saem a listagem com busca, a
// gravação com numeração automática, a grade de itens e os totais recalculados no servidor, as
// ações de fluxo (status de origem e de destino, efeitos de estoque, ganchos), a exclusão e o
// esquema que a página usa para montar lista, formulário, grade e botões.
//
//   auto d = documento_service::salvar(s, "pedidos", Json{{"itens", {{{"descricao", "Cabo"},
//                                                        {"quantidade", "2"}, {"preco_unitario", "9,90"}}}}});
//   auto r = documento_service::executar_acao(s, "pedidos", d.cabecalho.id(), "converter");
//   Json pagina = documento_service::documento_json(documento_service::obter_documento("pedidos"), r.documento);
//
// Como uma área acrescenta tipos: escreve core/services/<area>/documentos_<area>.cpp com
// `std::vector<Documento> documentos_<area>()`, declara-a em core/services/documentos_areas.hpp
// e põe a chamada em documentos.cpp. O que é código de verdade fica pendurado na entrada como
// gancho (ao_salvar, antes_de_excluir, apos_acao, efeitos nomeados em `efeitos`, detalhe_acao):
// o cálculo da NFS-e é um `ao_salvar` da entrada "nfse"; a instrução ao banco é o efeito
// "instrucao_banco" da entrada "boletos"; a agenda e o rascunho de NFS-e das ordens de serviço
// são `ao_salvar`/`apos_acao`/`antes_de_excluir` da entrada "ordens_servico". O motor não nomeia
// nenhuma entrada.
//
// Permissões: toda operação de um tipo é guardada pela chave de ação "documento:{chave}". Três
// tipos têm a permissão dada por modelo, operação ou espécie em vez da chave ("notas_saida" pelas
// chaves ":55" e ":65", "nfse" por ":Prestado" ou ":Tomado", "titulos" por "parcelas:pagar" ou
// "parcelas:receber"): essas regras são as linhas de ACOES_COMPOSTAS (usuario_service), que a
// guarda consulta antes de ACOES_VEVAZO. A entrada que chega não muda o motor nem a guarda; a
// verificação de partida confere que a chave de cada entrada está numa das duas tabelas, de modo
// que nenhum tipo fica sem permissão por esquecimento.
//
// O catálogo é imutável depois de montado: qualquer thread. As operações usam a sessão dada (uma
// thread por vez); cada uma faz commit do seu trabalho ou não grava nada (exceto o que um gancho
// gravar por conta própria).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/comum/erros.hpp"
#include "core/comum/valor.hpp"
#include "core/database/registro.hpp"
#include "core/services/cadastros/campo.hpp"

namespace quelta::database {
class Sessao;
}

namespace quelta {

// Recusa de um documento; o texto é a frase mostrada ao usuário sem mudança.
class DocumentoInvalidoError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

}  // namespace quelta

namespace quelta::documento_service {

using database::Registro;
using database::Sessao;

// Os campos que entram no cálculo dos totais.
struct Totais {
  std::string item_quantidade = "quantidade";
  std::string item_preco = "preco_unitario";
  std::string item_desconto = "desconto";       // valor, não percentual
  std::string item_total = "total";
  std::vector<std::string> item_acrescimos = {};  // frete, seguro, outras despesas
  std::optional<std::string> doc_subtotal = "sub_total";
  std::optional<std::string> doc_desconto = "desconto";
  std::string doc_total = "total";
  bool item_calcula = true;  // falso: o total do item vem dado e tem de ser maior que zero
};

// Ação de fluxo: muda o status quando o atual está em `de` (vazio = qualquer um) e pode ter um
// efeito. `chave` não é permissão: a permissão é a do tipo.
struct Acao {
  std::string chave;
  std::string rotulo;          // botão; nomeado também na recusa
  std::string status_destino;
  std::string campo_status = "status";
  std::vector<std::string> de = {};
  std::string confirmar = "";  // pergunta da página antes de executar
  std::string efeito = "";     // "estoque_entrada", "estoque_saida" ou um efeito da entrada
};

struct DocumentoCompleto;
struct Documento;

// Ganchos das entradas. Rodam dentro da transação de escrita da operação, antes do commit.
using GanchoDocumento = std::function<void(Sessao& s, DocumentoCompleto& d)>;
using GanchoAcao = std::function<void(Sessao& s, DocumentoCompleto& d, const Acao& a)>;
// Texto extra da resposta de uma ação (a instrução pendente de um boleto, a NFS-e gerada).
// Troca da grade: o documento com os itens novos (as linhas reaproveitadas pela posição ainda
// mostram em `carregado` o que estava gravado) e as linhas gravadas que a troca apaga.
using GanchoItens = std::function<void(Sessao& s, DocumentoCompleto& d, const std::vector<Registro>& removidos)>;
using DetalheAcao =
    std::function<std::optional<std::string>(Sessao& s, const DocumentoCompleto& d, const Acao& a)>;

struct Documento {
  std::string chave;           // chave em DOCUMENTOS; a ação é "documento:{chave}"
  std::string modelo;          // tabela do cabeçalho
  std::string modelo_item;     // tabela dos itens; vazio = sem grade
  std::string fk_item;         // coluna do item que guarda o id do cabeçalho
  std::string titulo;          // "Pedidos"
  std::string singular;        // "Pedido"; começa o motivo das movimentações de estoque
  std::vector<Campo> campos;   // cabeçalho, na ordem do formulário
  std::vector<Campo> campos_item = {};
  std::vector<std::string> colunas = {};
  std::vector<std::string> colunas_item = {};
  std::string campo_rotulo = "numero";
  std::optional<std::string> campo_numero = "numero";  // vazio = sem numeração automática
  std::string campo_status = "status";                 // vazio = sem status
  std::string campo_item_chave = "descricao";          // linha sem ele é descartada
  std::string colecao_itens = "itens";
  std::optional<Totais> totais = std::nullopt;
  std::vector<Acao> acoes = {};
  std::vector<std::string> campos_busca = {};
  // Linha de item que volta com o id de um item gravado fica com ele e com as colunas fora da
  // grade (falso: toda gravação da grade devolve essas colunas ao padrão).
  bool mantem_itens_devolvidos = false;
  // Ganchos (nulos = nada a fazer).
  GanchoItens ao_trocar_itens = nullptr;       // depois de a grade ser trocada, antes dos totais
  GanchoDocumento ao_salvar = nullptr;         // depois dos valores e dos totais
  // Logo depois dos valores da página, antes de qualquer gravação: `carregado` ainda é o gravado.
  GanchoDocumento ao_escrever = nullptr;
  GanchoDocumento antes_de_excluir = nullptr;
  GanchoAcao apos_acao = nullptr;              // depois do novo status
  std::map<std::string, GanchoAcao> efeitos = {};  // efeitos próprios, pelo nome em Acao::efeito
  DetalheAcao detalhe_acao = nullptr;

  const Campo* campo(std::string_view nome) const;
  const Campo* campo_item(std::string_view nome) const;
  const Acao* acao(std::string_view chave) const;
  bool tem_itens() const { return !modelo_item.empty(); }
};

// Cabeçalho com os seus itens na ordem da grade.
struct DocumentoCompleto {
  Registro cabecalho;
  std::vector<Registro> itens;
};

struct ResultadoAcao {
  DocumentoCompleto documento;
  std::optional<std::string> detalhe;
};

// Status que travam a edição e a exclusão em todos os tipos.
extern const std::vector<std::string> BLOQUEIAM_EDICAO;
extern const std::vector<std::string> BLOQUEIAM_EXCLUSAO;
// Arredondamento de dinheiro: duas casas, metade para longe do zero.
inline constexpr int DUAS_CASAS = 2;

// DOCUMENTOS, montado uma vez das listas das áreas.
const std::vector<Documento>& documentos();
// A entrada pela chave; desconhecida falha com "Documento desconhecido: {chave}".
const Documento& obter_documento(std::string_view chave);

// Verificação de partida: campos, colunas, opções de status, ações e seus status, totais, busca,
// rótulo, itens e efeitos apontam para o que existe. Devolve os problemas (vazio quando confere).
std::vector<std::string> verificar_documentos(const std::vector<Documento>& lista);

std::vector<DocumentoCompleto> listar(Sessao& s, std::string_view chave, std::string_view filtro = "",
                                      bool incluir_inativos = true);
DocumentoCompleto obter(Sessao& s, std::string_view chave, int64_t documento_id);
DocumentoCompleto salvar(Sessao& s, std::string_view chave, const Json& dados);
ResultadoAcao executar_acao(Sessao& s, std::string_view chave, int64_t documento_id,
                            std::string_view acao_chave);
void excluir(Sessao& s, std::string_view chave, int64_t documento_id);

// As mesmas operações sobre uma entrada dada (para quem monta entradas próprias e os testes).
std::vector<DocumentoCompleto> listar(Sessao& s, const Documento& d, std::string_view filtro,
                                      bool incluir_inativos);
DocumentoCompleto obter(Sessao& s, const Documento& d, int64_t documento_id);
DocumentoCompleto salvar(Sessao& s, const Documento& d, const Json& dados);
ResultadoAcao executar_acao(Sessao& s, const Documento& d, int64_t documento_id,
                            std::string_view acao_chave);
void excluir(Sessao& s, const Documento& d, int64_t documento_id);

// Os totais que a gravação daria a estes dados, sem gravar nada: o cabeçalho e os itens são
// convertidos como na gravação e recalculados. É o que a página pede enquanto o usuário digita.
DocumentoCompleto calcular(const Documento& d, const Json& dados);

// Esquema para a página: titulo, singular, campo_rotulo, campo_status, tem_itens, campos,
// campos_item, colunas, colunas_item, acoes ({chave, rotulo, de, confirmar}) e bloqueia_edicao
// (os status em que a tela mostra o documento só para leitura).
Json esquema_json(const Documento& d);
// Documento para a página: id, os campos do cabeçalho, ativo quando houver e, com grade, itens
// (cada um com id, os campos da grade e o total do item).
Json documento_json(const Documento& d, const DocumentoCompleto& doc);
Json item_json(const Documento& d, const modelos::Tabela& tabela_item, const Registro& item);
// A mesma lista de listar, já no mapeamento da página (documento_json de cada um), lida só com as
// colunas que ele usa: é o que a tela de lista recebe. Usa a sessão só para ler e a deixa limpa.
Json listar_json(Sessao& s, const Documento& d, std::string_view filtro, bool incluir_inativos);

namespace detail {
// O próximo número do tipo: o maior gravado mais 1 (1 quando não há). Chamar dentro da
// transação de escrita que grava o documento, senão dois criadores leem o mesmo máximo.
int64_t proximo_numero(Sessao& s, const Documento& d);
// Leitura de decimal do motor: ausente ou vazio é 0; Decimal como está; texto com vírgula tem os
// pontos tirados e a vírgula vira ponto; outro texto é lido como escrito. Texto que não é número
// falha com DocumentoInvalidoError.
Decimal dec(const Valor& v);
// Recalcula itens e totais do documento (sequência, totais dos itens, subtotal, desconto, total).
void recalcular(const Documento& d, DocumentoCompleto& doc);
}  // namespace detail

}  // namespace quelta::documento_service
