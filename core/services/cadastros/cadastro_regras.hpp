// Regras de cadastros que a descrição declarativa não expressa: as regras entre campos e as
// normalizações com verificação de duplicidade. Cada entrada pendura as suas nos ganchos
// `regras_especificas` e `validar_regras` do seu `Cadastro`:
//
//   Cadastro{.chave = "promocoes", ..., .validar_regras = regras::validar_promocoes};
//
// Funções sem estado; rodam na thread da gravação, sobre o rascunho do registro.
#pragma once

#include "core/services/cadastros/cadastro_service.hpp"

namespace quelta::cadastro::regras {

// Regras entre campos; a primeira quebrada lança CadastroInvalidoError com a frase ao usuário.
void validar_promocoes(const Registro& r, int64_t id);
void validar_contratos(const Registro& r, int64_t id);
void validar_categorias(const Registro& r, int64_t id);
void validar_bens_imobilizados(const Registro& r, int64_t id);

// Terminais: identificador aparado e em maiúsculas, sem repetir o de outro terminal.
void normalizar_terminal(Sessao& s, Registro& r, const Convertidos& valores, int64_t id);
// Formas de pagamento: restritas a "Selecionar" precisam de ao menos um PDV cadastrado marcado;
// senão a forma não seria oferecida em lugar nenhum, sem aviso.
void exigir_terminais_selecionados(Sessao& s, Registro& r, const Convertidos& valores, int64_t id);
// Usuários: login aparado e em minúsculas, sem repetir o de outro usuário; a senha virtual,
// quando dada, vira senha_hash; usuário novo exige senha.
void normalizar_usuario(Sessao& s, Registro& r, const Convertidos& valores, int64_t id);

}  // namespace quelta::cadastro::regras
