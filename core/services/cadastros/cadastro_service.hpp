// Motor declarativo de cadastros: cada cadastro simples (categorias, usuários, terminais ...) é
// uma entrada `Cadastro` escrita como dados; daqui saem a listagem com busca, a gravação (com
// filhos), ativar/desativar, a exclusão e o esquema que a página usa para montar lista e
// formulário.
//
//   auto regs = cadastro::listar(sessao, "grupos_permissao", "gerente");
//   RegistroCompleto g = cadastro::salvar(sessao, "grupos_permissao", Json{{"nome", "Caixa"}});
//   Json pagina = cadastro::registro_json(cadastro::obter_cadastro("grupos_permissao"), g);
//
// Como uma área acrescenta entradas: escreve core/services/<area>/cadastros_<area>.cpp com
// `std::vector<Cadastro> cadastros_<area>()` (e, se tiver coleções filhas,
// `std::vector<Filho> filhos_<area>()`), declara-as em cadastros_areas.hpp e põe a chamada em
// cadastros.cpp. Regras que são código de verdade ficam penduradas na entrada como ganchos.
//
// Catálogo imutável depois de montado: qualquer thread. As operações usam a sessão dada, que é de
// uma thread por vez; cada uma faz commit do seu trabalho ou não grava nada.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/comum/valor.hpp"
#include "core/database/registro.hpp"
#include "core/services/cadastros/campo.hpp"

namespace quelta::database {
class Sessao;
}

namespace quelta::cadastro {

using database::Registro;
using database::Sessao;

// Valores convertidos dos campos presentes na gravação (virtuais incluídos), pelo nome.
using Convertidos = std::map<std::string, Valor, std::less<>>;

// Regras da entrada que a descrição não expressa; rodam depois de os valores irem ao registro e
// antes da validação. `id` é o do registro gravado (0 numa criação). O registro dado é um
// rascunho fora da sessão: consultar a sessão não grava nada dele antes de a regra decidir.
using RegraEspecifica =
    std::function<void(Sessao& s, Registro& r, const Convertidos& valores, int64_t id)>;
// Regras entre campos, sobre o registro como ficou; a primeira quebrada lança
// CadastroInvalidoError.
using ValidacaoRegras = std::function<void(const Registro& r, int64_t id)>;

// Arquivo onde o cadastro vive.
enum class Banco { empresa, instalacao };

struct Cadastro {
  std::string chave;         // chave em CADASTROS; a ação é "cadastro:{chave}"
  std::string modelo;        // tabela do catálogo editada
  std::string titulo;        // "Gerenciar Categorias"
  std::string singular;      // "Categoria"
  std::string campo_rotulo;  // campo que rotula um registro nas listas de referência
  std::vector<Campo> campos;          // na ordem do formulário
  std::vector<std::string> colunas;   // colunas da lista, em ordem
  std::string ordenar_por = "";       // vazio: ordem de gravação
  std::vector<std::string> filhos = {};        // coleções filhas (chaves de FILHOS "{chave}.{nome}")
  std::vector<std::string> campos_busca = {};  // campos procurados pelo filtro da lista
  Banco banco = Banco::empresa;
  RegraEspecifica regras_especificas = nullptr;
  ValidacaoRegras validar_regras = nullptr;
  // Entrada cujos registros não podem ser excluídos (só desligados): a frase da recusa. Vazio =
  // exclusão normal. O esquema diz à página para não oferecer o botão.
  std::string recusa_exclusao = "";

  const Campo* campo(std::string_view nome) const;
};

// Coleção filha possuída por um cadastro ("contratos.itens" -> itens_contrato). As linhas
// mandadas pela página substituem as gravadas; cada campo é convertido pelo tipo da sua coluna
// (decimais aceitam vírgula, textos aparados e vazio vira nulo, nulo deixa o padrão da coluna).
struct Filho {
  std::string chave;                // "{chave do cadastro}.{nome da coleção}"
  std::string modelo;               // tabela dos filhos
  std::string chave_pai;            // coluna que aponta para o pai (contrato_id)
  std::vector<std::string> campos;  // campos que a página edita, em ordem
  std::string campo_posicao = "";   // ausente ou vazio recebe a posição da linha (ordem)
  std::string campo_exigido = "";   // linha sem este campo é descartada
  // A grade que a página desenha: título e os campos que ela mostra (rótulo, tipo, referência),
  // um subconjunto de `campos`. O que a grade não mostra volta do jeito que veio.
  std::string rotulo = "";
  std::vector<Campo> grade = {};
};

using MapaFilhos = std::map<std::string, Filho, std::less<>>;

// CADASTROS e FILHOS, montados uma vez das listas das áreas.
const std::vector<Cadastro>& cadastros();
const MapaFilhos& filhos();
// A entrada pela chave; desconhecida falha com "Cadastro desconhecido: {chave}".
const Cadastro& obter_cadastro(std::string_view chave);
const Filho& obter_filho(std::string_view chave, const MapaFilhos& mapa = filhos());

// Verificação de partida: todo campo, coluna, ordem, busca, rótulo, referência e filho aponta
// para o que existe; padrões de select estão nas opções; chaves não se repetem. Devolve os
// problemas encontrados (vazio quando tudo confere). Recebe o catálogo a verificar.
std::vector<std::string> verificar_catalogo(const std::vector<Cadastro>& cadastros,
                                            const MapaFilhos& filhos);

// Registro com os seus filhos carregados (cada coleção, uma consulta para todos os pais).
struct RegistroCompleto {
  Registro registro;
  std::map<std::string, std::vector<Registro>, std::less<>> filhos;  // por nome da coleção
};

std::vector<RegistroCompleto> listar(Sessao& s, std::string_view chave,
                                     std::string_view filtro = "", bool incluir_inativos = true);
RegistroCompleto obter(Sessao& s, std::string_view chave, int64_t registro_id);
RegistroCompleto salvar(Sessao& s, std::string_view chave, const Json& dados);
RegistroCompleto definir_ativo(Sessao& s, std::string_view chave, int64_t registro_id, bool ativo);
void excluir(Sessao& s, std::string_view chave, int64_t registro_id);
std::vector<Registro> formas_pagamento_do_terminal(Sessao& s, std::optional<int64_t> terminal_id);
// Escolhas de um campo de referência: {id, rotulo} dos registros ativos.
Json opcoes_referencia(Sessao& s, std::string_view referencia);

// As mesmas operações sobre uma entrada e um mapa de filhos dados (a busca pela chave fica de
// fora); servem a quem monta entradas próprias e aos testes do motor.
std::vector<RegistroCompleto> listar(Sessao& s, const Cadastro& c, std::string_view filtro,
                                     bool incluir_inativos, const MapaFilhos& fm = filhos());
RegistroCompleto obter(Sessao& s, const Cadastro& c, int64_t registro_id,
                       const MapaFilhos& fm = filhos());
RegistroCompleto salvar(Sessao& s, const Cadastro& c, const Json& dados,
                        const MapaFilhos& fm = filhos());
RegistroCompleto definir_ativo(Sessao& s, const Cadastro& c, int64_t registro_id, bool ativo,
                               const MapaFilhos& fm = filhos());
void excluir(Sessao& s, const Cadastro& c, int64_t registro_id, const MapaFilhos& fm = filhos());
// A frase que recusa excluir a linha `registro_id` de `modelo` enquanto outra tabela do mesmo
// arquivo ainda aponta para ela (pelas referências declaradas no catálogo), ou vazio quando
// nada a usa. `possuidos`: tabelas filhas que saem junto com ela e por isso não contam. Serve
// aos cadastros e aos serviços com exclusão própria (pessoas), que lançam o próprio tipo de erro.
std::optional<std::string> uso_que_impede_exclusao(Sessao& s, std::string_view modelo,
                                                   int64_t registro_id,
                                                   const std::set<std::string>& possuidos = {});

// Esquema para a página: titulo, singular, campo_rotulo, campos, colunas, filhos.
Json esquema_json(const Cadastro& c);
// As grades filhas do cadastro para a página: {nome, rotulo, campos, posicao} por coleção, na
// ordem de `filhos` (posicao: o campo que a gravação numera pela ordem das linhas, ou vazio).
Json esquema_filhos_json(const Cadastro& c, const MapaFilhos& fm = filhos());
// Registro para a página: id, os campos na ordem (ausente quando a tabela não tem a coluna),
// ativo quando houver, e cada coleção filha com os campos de FILHOS (sem id).
Json registro_json(const Cadastro& c, const RegistroCompleto& r, const MapaFilhos& fm = filhos());

// Confere o id escolhido num campo do tipo "referencia" de um registro da tabela `modelo`: o
// registro apontado existe e, numa referência "pessoas:{papel}", tem esse papel. Falha com
// CadastroInvalidoError cuja frase começa pelo rótulo do campo. Os cadastros e os produtos usam.
void conferir_referencia(Sessao& s, const Campo& campo, int64_t id, std::string_view modelo);

namespace detail {
// Substitui os filhos de `pai` na coleção pelas linhas mandadas.
void aplicar_filhos(Sessao& s, const Cadastro& c, const Registro& pai, std::string_view colecao,
                    const Json& linhas, const MapaFilhos& fm = filhos());
// O id do terminal está na lista de ids separados por vírgula (pedaços aparados)?
bool terminal_na_lista(std::string_view lista, int64_t terminal_id);
// Texto de um valor para rótulos ("{codigo} — {descricao}", ids, números de documento).
std::string como_texto(const Valor& v);
// Coluna de destino de um campo na tabela do cadastro.
DestinoColuna destino(const modelos::Coluna& coluna);
// O id que a página mandou nos dados: ausente, null, false, 0 ou vazio é "registro novo" (0);
// outro valor que não seja um id falha com CadastroInvalidoError(nao_encontrado).
int64_t id_dos_dados(const Json& dados, std::string_view nao_encontrado);
// O que gravar quando um campo é esvaziado numa atualização: nulo se a coluna aceita, senão o
// padrão declarado, senão "O campo {rotulo} é obrigatório.".
Valor nulo_para_coluna(const Campo& campo, const modelos::Coluna& col);
// A referência de um campo aponta para o que existe (produtos, pessoas, pessoas:{papel} com a
// coluna do papel, ou uma chave da lista de cadastros)?
bool referencia_conhecida(std::string_view ref, const std::vector<Cadastro>& cadastros);
}  // namespace detail

}  // namespace quelta::cadastro
